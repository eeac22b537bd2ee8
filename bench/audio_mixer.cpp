// The mixer in real time: 256-frame blocks at 48 kHz (one block is 5.33 ms of sound) with N
// looping voices, for clips at 48 kHz (copied straight) and at 44.1 kHz (interpolated). The
// figure is how many voices fit in half of one core. Then one 64-voice block against a plain
// loop that sums the same samples with one gain per voice. Goals: >= 256 voices at <= 50 % of
// a core; ratio <= 1.5.
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "engine/audio/AudioMixer.h"

namespace {

constexpr int kBlock = 256;
constexpr double kBlockSeconds = static_cast<double>(kBlock) / Engine::kAudioSampleRate;

// One second of mono noise. The generator is seeded from the argument alone, so the same rate and
// seed give the same samples in every run.
std::shared_ptr<const Engine::AudioClipData> Clip(int rate, int seed) {
    auto data = std::make_shared<Engine::AudioClipData>();
    data->channels = 1;
    data->frequency = rate;
    data->samples.resize(static_cast<size_t>(rate));  // one second
    unsigned x = 12345u + static_cast<unsigned>(seed);
    for (float& s : data->samples) {
        // The unsigned product is meant to wrap; that is the modulus of the generator.
        x = x * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give [0, 1), shifted to [-0.5, 0.5). An x >> 8 of
        // 8388608 becomes 0. A float holds 24 bits exactly, so the conversion does not round up to
        // 1.
        s = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    }
    return data;
}

// A mixer with its voices already playing, built outside the timed loops. Commands carry raw clip
// pointers, so clips holds the owning references for as long as the mixer renders; growth of the
// vector moves the shared_ptrs but not the clip data they point to.
struct Rig {
    std::unique_ptr<Engine::AudioMixer> mixer = std::make_unique<Engine::AudioMixer>();
    std::vector<std::shared_ptr<const Engine::AudioClipData>> clips;
    std::vector<float> out = std::vector<float>(kBlock * 2);
    Rig(int voices, int rate) {
        for (int v = 0; v < voices; ++v) {
            // Voices 0 and 16 get equal samples but separate buffers, so every voice reads its own
            // memory, 192,000 bytes each at 48 kHz.
            clips.push_back(Clip(rate, v % 16));
            auto send = [&](Engine::AudioCommand c) {
                c.voice = v;
                // A refused command is retried after a render of zero frames; the loop ends only
                // if that render makes room for it.
                while (!mixer->TrySubmit(c))
                    mixer->Render(out.data(), 0);
            };
            Engine::AudioCommand c;
            c.type = Engine::AudioCommandType::SetClip;
            c.clip = clips.back().get();
            send(c);
            // Clears the fields of the previous command, here the clip pointer; send fills in the
            // voice again on its own copy.
            c = {};
            c.type = Engine::AudioCommandType::SetLoop;
            c.flag = true;
            send(c);
            c = {};
            c.type = Engine::AudioCommandType::SetVolume;
            c.a = 0.5f;
            send(c);
            c = {};
            c.type = Engine::AudioCommandType::Play;
            send(c);
            c = {};
            c.type = Engine::AudioCommandType::SetTime;  // voices at different places of their clip
            // Voice 5 starts at 0.05 s and voice 97 is back at 0. The largest offset, 0.96 s,
            // still lies inside the one-second clip.
            c.value = static_cast<double>(v % 97) / 100.0;
            send(c);
        }
        // One full block before any timing, so the start-up commands are not left for the first
        // measured block.
        mixer->Render(out.data(), kBlock);
    }
};

void BM_MixerBlock(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    Rig rig(voices, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        rig.mixer->Render(rig.out.data(), kBlock);
        benchmark::DoNotOptimize(rig.out.data());
    }
    state.counters["voices"] = voices;
    // Seconds spent per second of sound: 1.0 is one whole core.
    state.counters["core_load"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The argument names shape the benchmark name, as in BM_MixerBlock/voices:1024/rate:48000, which
// VoiceFigureReporter matches and cuts apart; change both together.
BENCHMARK(BM_MixerBlock)->ArgsProduct({{64, 256, 512, 1024}, {48000, 44100}})->ArgNames({"voices", "rate"});

// The 64-voice case again without arguments, so that main can look it up under the plain name
// BM_Mix64.
void BM_Mix64(benchmark::State& state) {
    Rig rig(64, 48000);
    for (auto _ : state) {
        rig.mixer->Render(rig.out.data(), kBlock);
        benchmark::DoNotOptimize(rig.out.data());
    }
}
BENCHMARK(BM_Mix64);

void BM_PlainSum64(benchmark::State& state) {
    Rig rig(64, 48000);
    std::vector<float> out(kBlock * 2);
    std::vector<size_t> position(64);
    for (size_t v = 0; v < 64; ++v)
        position[v] = (v % 97) * 480;
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (size_t v = 0; v < 64; ++v) {
            const float* s = rig.clips[v]->samples.data();
            const size_t total = rig.clips[v]->samples.size();
            size_t p = position[v];
            const float gain = 0.5f;
            for (int k = 0; k < kBlock; ++k) {
                out[2 * static_cast<size_t>(k)] += s[p] * gain;
                out[2 * static_cast<size_t>(k) + 1] += s[p] * gain;
                // The wrap is tested per sample because a block may cross the end of the clip; the
                // position then carries over to the next block.
                if (++p == total) p = 0;
            }
            position[v] = p;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainSum64);

// Voices at <= 50 % of a core from the 1024-voice block time (cost per voice, the fixed part
// of a block is negligible beside it).
class VoiceFigureReporter : public QovBench::SummaryReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        SummaryReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            const std::string name = run.benchmark_name();
            // rfind with position 0 is a prefix test, and the slash after 1024 ends the number, so
            // a longer voice count would not match.
            if (name.rfind("BM_MixerBlock/voices:1024/", 0) != 0) continue;
            const double blockNs = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
            // Half a block's duration divided by the cost per voice. A block of 1,024,000 ns is
            // 1000 ns per voice, and half of 5.33 ms then holds 2666 voices.
            const double voicesAtHalf = 0.5 * kBlockSeconds * 1e9 / (blockNs / 1024.0);
            const std::string rate = name.substr(name.rfind('/') + 1);
            figures.push_back("FIGURE mixer voices at <= 50% of one core (" + rate +
                              "): " + std::to_string(static_cast<long>(voicesAtHalf)) + " (goal >= 256)");
            goals.emplace_back("mixer_voices_half_core_" + rate.substr(rate.find(':') + 1), voicesAtHalf);
        }
    }
    std::vector<std::string> figures;
    std::vector<std::pair<std::string, double>> goals;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    VoiceFigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nsummary:\n");
    for (const auto& [name, ns] : reporter.nsPerItem)
        std::printf("  %s: %.2f ns per block\n", name.c_str(), ns);
    // operator[] adds a zero entry for a benchmark that did not run, so these reads come after the
    // summary loop, which would otherwise print it. A zero plain then skips the ratio.
    const double mixed = reporter.nsPerItem["BM_Mix64"];
    const double plain = reporter.nsPerItem["BM_PlainSum64"];
    if (plain > 0) {
        std::printf("RATIO 64-voice mixing pass / plain summing loop = %.3f (goal <= 1.5)\n", mixed / plain);
        QovBench::PrintGoal("mixer_64_voices_vs_plain_sum", mixed / plain, "<=", 1.5, "x");
    }
    for (const auto& f : reporter.figures)
        std::printf("%s\n", f.c_str());
    for (const auto& [name, voices] : reporter.goals)
        QovBench::PrintGoal(name, voices, ">=", 256, "voices");
    benchmark::Shutdown();
    return 0;
}
