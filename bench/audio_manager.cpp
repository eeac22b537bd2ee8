// The sound manager's per-frame pass (idle voices, stream queue, fades and triggers, the
// playing list) with 200 records playing on the offline output. Goal: <= 20 us per frame.
#include <cstdio>

#include "BenchRatio.h"
#include "audio/SoundManager.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/audio/AudioSystem.h"

namespace {

void BM_SoundManagerFramePass(benchmark::State& state) {
    Engine::Runtime::ResetForTests();
    Engine::AudioSystem::Start(Engine::AudioOutput::Offline);
    Engine::GameObject::Create("SoundManager")->AddComponent<Audio::SoundManager>();
    const int records = static_cast<int>(state.range(0));
    for (int i = 0; i < records; ++i) {
        // Each record gets a clip and a name of its own, and i % 3 spreads them over three track
        // values: 200 records fall 67, 67 and 66.
        auto clip = Engine::AudioClip::Create("c", 1, 48000, std::vector<float>(48000, 0.1f));
        Audio::SoundManager::AddSound(clip, "sound" + std::to_string(i),
                                      static_cast<Audio::soundTrack>(i % 3), "", true, false, 0, false, 0,
                                      false, {}, false, nullptr, 0, "");
        Audio::SoundManager::Play("sound" + std::to_string(i));
    }
    Engine::AudioSystem::RenderOffline(256);  // the mixer has applied every play
    for (auto _ : state)
        Audio::SoundManager::FramePass();
    // Checked after the timed loop: with a shorter playing list the passes would have covered
    // fewer records than the argument says, so the run is flagged as an error.
    if (Audio::SoundManager::state()._AllPlaying.size() != static_cast<size_t>(records))
        state.SkipWithError("records stopped playing");
    state.counters["records"] = records;
    Engine::Runtime::ResetForTests();
}
BENCHMARK(BM_SoundManagerFramePass)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

// The goal is an absolute time, which the ratio goals of RunAndSummarise cannot express, so this
// main prints its own lines.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QovBench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nsummary:\n");
    // The benchmark sets no "items" counter, so ns is the time of one iteration, that is one
    // FramePass: 12,000 ns prints as 12.00 us.
    for (const auto& [name, ns] : reporter.nsPerItem) {
        std::printf("FIGURE %s: %.2f us per frame (goal <= 20 us)\n", name.c_str(), ns / 1000.0);
        QovBench::PrintGoal("sound_manager_frame_pass_200", ns / 1000.0, "<=", 20, "us");
    }
    benchmark::Shutdown();
    return 0;
}
