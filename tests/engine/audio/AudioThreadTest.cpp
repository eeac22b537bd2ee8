// The real-time outputs: the null sink's audio thread renders while the main thread sends
// commands and reads what the mixer publishes (run under TSan), and clips downloaded over HTTP.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ContentServer.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/audio/AudioClipDownload.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "support/AudioTestUtil.h"
#include "support/EngineTest.h"

namespace {

using Engine::AudioSystem;

// Runs tests against work that advances on other threads in real time, so they poll for a result
// instead of counting frames.
class AudioThreadTest : public QovTest::EngineTest {
protected:
    // Steps frames (with a short real pause) until done() or the time runs out.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before the deadline, so one that already holds succeeds without
        // stepping a frame, and one met during the last sleep still counts.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            StepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

TEST_F(AudioThreadTest, NullOutputRunsTheClockInRealTime) {
    ASSERT_EQ(AudioSystem::Start(Engine::AudioOutput::Null), Engine::AudioOutput::Null);
    // Wall time is read before the audio clock, so the measured wall span cannot be shorter than
    // the audio span because of the order of the reads.
    const auto wallStart = std::chrono::steady_clock::now();
    const double dspStart = AudioSystem::dspTime();
    ASSERT_TRUE(PumpUntil([&] { return AudioSystem::dspTime() - dspStart >= 0.1; }));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // The allowance is 512 / 48000, about 10.7 ms, so 0.1 s of audio must take at least 89.3 ms.
    // There is no upper bound, because a busy machine may only make the wait longer.
    EXPECT_GE(wall, 0.1 - 2 * 256 / 48000.0) << "the clock does not run ahead of real time";
}

TEST_F(AudioThreadTest, MainThreadDrivesVoicesWhileTheAudioThreadMixes) {
    AudioSystem::Start(Engine::AudioOutput::Null);
    std::vector<Engine::AudioSource*> sources;
    for (int i = 0; i < 16; ++i) {
        auto* source = Engine::GameObject::Create("Voice")->AddComponent<Engine::AudioSource>();
        source->SetClip(AudioTest::ConstantClip(0.02f, 0.01f));
        sources.push_back(source);
    }
    // Many commands from the main thread while the audio thread renders and publishes.
    for (int round = 0; round < 200; ++round) {
        // The mix of periods makes commands meet in different orders: round 0 plays and then swaps
        // the clip at once, round 3 only plays, round 7 only swaps. The state reads at the end
        // discard their values; they are there to overlap with the audio thread's publishing.
        for (auto* source : sources) {
            source->SetVolume(static_cast<float>(round % 10) / 10.0f);
            if (round % 3 == 0) {
                source->Play();
            }
            if (round % 7 == 0) {
                source->SetClip(AudioTest::ConstantClip(0.02f, 0.02f));
            }
            (void)source->isPlaying();
            (void)source->time();
        }
        // Only 10 of the 200 rounds step a frame, so commands from up to 20 rounds gather between
        // frames.
        if (round % 20 == 0) {
            StepFrames(1);
        }
    }
    auto* shortOne = sources.front();
    shortOne->SetClip(AudioTest::ConstantClip(0.02f));
    shortOne->PlayScheduled(AudioSystem::dspTime() + 0.01);
    // A scheduled source has to report playing even before its start time arrives; otherwise the
    // wait below could succeed before the clip was heard.
    EXPECT_TRUE(shortOne->isPlaying());
    ASSERT_TRUE(PumpUntil([&] { return !shortOne->isPlaying(); })) << "a short clip ends on its own";
    for (auto* source : sources) {
        Engine::Object::Destroy(source->gameObject());
    }
    StepFrames(1);
    // The count comes from the mixer, which renders on its own thread, so it is polled rather than
    // expected to be zero right after the frame.
    ASSERT_TRUE(PumpUntil([] { return AudioSystem::Mixer().ActiveVoices() == 0; }));
}

TEST_F(AudioThreadTest, ClipsDownloadOverHttpAndFailuresSayWhy) {
    ContentServer::Server server((QovTest::SampleDir() / "content/Assets/Bundles/Audio").string());
    auto ok = Engine::AudioClipDownload::Start(server.BaseUrl() + "/click.wav");
    auto missing = Engine::AudioClipDownload::Start(server.BaseUrl() + "/none.wav");
    auto notWeb = Engine::AudioClipDownload::Start("file:///etc/passwd");
    // Checked before any frame is stepped, so the refusal must be complete when Start returns,
    // while the web download still reports Loading at the same point.
    EXPECT_TRUE(notWeb->isDone()) << "other schemes are refused at once";
    EXPECT_EQ(notWeb->clip()->loadState(), Engine::AudioDataLoadState::Failed);
    EXPECT_EQ(ok->clip()->loadState(), Engine::AudioDataLoadState::Loading);
    // The clip's name is the last part of the URL without its extension, and is available before
    // the data.
    EXPECT_EQ(ok->clip()->name, "click");

    ASSERT_TRUE(PumpUntil([&] { return ok->isDone() && missing->isDone(); }));
    EXPECT_EQ(ok->clip()->loadState(), Engine::AudioDataLoadState::Loaded) << ok->error();
    EXPECT_EQ(ok->clip()->frequency(), 22050);
    EXPECT_EQ(missing->clip()->loadState(), Engine::AudioDataLoadState::Failed);
    EXPECT_EQ(missing->error(), "HTTP status 404");
    EXPECT_TRUE(Log().Contains("download of " + server.BaseUrl() + "/none.wav failed"));
}

TEST_F(AudioThreadTest, AResetDropsADownloadInFlightAndALaterOneStillArrives) {
    ContentServer::Server server((QovTest::SampleDir() / "content/Assets/Bundles/Audio").string());
    // The stall outlasts the 10 second limit of PumpUntil, so the first request cannot complete by
    // itself during a wait.
    server.SetStallSeconds(30);
    server.AddFault({"click.wav", ContentServer::Fault::Stall, 1});
    auto stalled = Engine::AudioClipDownload::Start(server.BaseUrl() + "/click.wav");
    // Without this wait the reset could come before the request was sent, and no transfer in
    // flight would be tested.
    ASSERT_TRUE(PumpUntil([&] { return !server.RequestLog().empty(); })) << "the request reaches the server";
    Engine::Runtime::ResetForTests();  // the transfer is dropped on the loop; nothing arrives later
    StepFrames(3);
    // A dropped download is neither finished nor failed: its handle stays as it was at the reset,
    // even after more frames.
    EXPECT_FALSE(stalled->isDone());
    EXPECT_EQ(stalled->clip()->loadState(), Engine::AudioDataLoadState::Loading);
    // The shared loop goes on serving the next download.
    auto next = Engine::AudioClipDownload::Start(server.BaseUrl() + "/click.wav");
    ASSERT_TRUE(PumpUntil([&] { return next->isDone(); }));
    EXPECT_EQ(next->clip()->loadState(), Engine::AudioDataLoadState::Loaded) << next->error();
}

}  // namespace
