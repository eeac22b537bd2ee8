// The mixer through the offline output: start times to the sample, levels, resampling, loops,
// transport, the command backlog and the lifetime of clip data.
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "support/AudioTestUtil.h"
#include "support/EngineTest.h"

namespace {

using AudioTest::ConstantClip;
using AudioTest::FirstSound;
using AudioTest::Level;
using Engine::AudioSource;
using Engine::AudioSystem;

// Drives AudioSource objects against an audio system whose offline output produces sound only when
// a test calls RenderOffline. Changes to a source reach the mixer as commands, and a render
// applies them, moves the sample clock and returns interleaved stereo: index 2 * frame is left,
// the next one right. The tests therefore change a source, render, and then look at levels. Calls
// such as isPlaying and time can already answer before the render. The output runs at 48000 frames
// per second, and the frame numbers in the tests are derived from that.
class MixerTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Start returns the output it settled on. With anything but Offline the tests could not
        // decide when frames are rendered, so the setup stops here.
        ASSERT_EQ(AudioSystem::Start(Engine::AudioOutput::Offline), Engine::AudioOutput::Offline);
    }
    // The game object owns the component, so the returned pointer is valid only until that object
    // is destroyed.
    AudioSource* NewSource(std::shared_ptr<Engine::AudioClip> clip) {
        auto* source = Engine::GameObject::Create("Voice")->AddComponent<AudioSource>();
        source->SetClip(std::move(clip));
        return source;
    }
};

TEST_F(MixerTest, ScheduledStartBeginsAtThatSample) {
    // The delays sit around the 256-frame block: 255 is the last frame of a block's length, 256
    // the first one after it, and 5000 is many blocks away.
    for (long delay : {0L, 1L, 255L, 256L, 1000L, 5000L}) {
        SCOPED_TRACE(delay);
        AudioSystem::RenderOffline(37);  // the clock does not sit on a block boundary
        auto* source = NewSource(ConstantClip(1.0f));
        const std::uint64_t now = AudioSystem::SampleClock();
        // The start is an absolute time in seconds on the sample clock. With the clock at 37 and
        // no delay it is 37 / 48000, which has to lead back to exactly frame 37.
        source->PlayScheduled(static_cast<double>(now + static_cast<std::uint64_t>(delay)) / 48000.0);
        EXPECT_TRUE(source->isPlaying()) << "a scheduled voice counts as playing";
        const auto heard = AudioSystem::RenderOffline(6000);
        // FirstSound counts from the start of this render, and the clock was read just before it,
        // so the result equals the delay.
        EXPECT_EQ(FirstSound(heard), delay);
        EXPECT_FLOAT_EQ(heard[static_cast<size_t>(delay) * 2 + 1], 0.5f)
            << "mono feeds the right channel too";
        // The clip lasts 48000 frames and only 6000 were rendered; left running, it would sound
        // from frame 0 in the next pass.
        source->Stop();
    }
}

TEST_F(MixerTest, VolumeStepsRampOverOneBlockThenHold) {
    // A clip level of 1 makes the output equal to the volume.
    auto* source = NewSource(ConstantClip(1.0f, 1.0f));
    source->SetVolume(0.8f);
    source->Play();
    auto heard = AudioSystem::RenderOffline(512);
    EXPECT_FLOAT_EQ(heard[0], 0.8f) << "a fresh start does not ramp";
    source->SetVolume(0.2f);
    heard = AudioSystem::RenderOffline(512);
    // Ten frames into a 256-frame ramp from 0.8 to 0.2, a straight line stands at about 0.777.
    EXPECT_GT(heard[2 * 10], 0.7f);
    EXPECT_NEAR(heard[2 * 255], 0.2f, 0.01f);
    EXPECT_FLOAT_EQ(Level(heard, 256, 512), 0.2f);
    // A volume above 1 is limited to 1.
    source->SetVolume(3.0f);
    EXPECT_FLOAT_EQ(source->volume(), 1.0f);
}

TEST_F(MixerTest, StereoChannelsStaySeparate) {
    // 4800 interleaved frames. The levels differ in size and sign, so swapped or mixed channels
    // would show.
    std::vector<float> samples;
    for (int i = 0; i < 4800; ++i) {
        samples.push_back(0.25f);
        samples.push_back(-0.75f);
    }
    auto* source = NewSource(Engine::AudioClip::Create("stereo", 2, 48000, samples));
    source->Play();
    const auto heard = AudioSystem::RenderOffline(1000);
    EXPECT_FLOAT_EQ(heard[2 * 500], 0.25f);
    EXPECT_FLOAT_EQ(heard[2 * 500 + 1], -0.75f);
}

TEST_F(MixerTest, OtherRatesAreResampledToTheirLength) {
    // A 24 kHz ramp of 0.1 s lasts 4800 output frames and is interpolated between samples.
    std::vector<float> ramp(2400);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<float>(i) / 2400.0f;
    }
    auto* source = NewSource(Engine::AudioClip::Create("ramp", 1, 24000, ramp));
    EXPECT_FLOAT_EQ(source->clip()->length(), 0.1f);
    source->Play();
    const auto heard = AudioSystem::RenderOffline(6000);
    // Output frame 1001 falls at clip position 1001 * 24000 / 48000 = 500.5.
    EXPECT_NEAR(heard[2 * 1001], (500.5f) / 2400.0f, 1e-5f) << "half-way between two clip samples";
    // Frame 4799 is clip position 2399.5, still within the clip's length; frame 4800 is position
    // 2400, its end.
    EXPECT_NE(heard[2 * 4799], 0.0f);
    EXPECT_EQ(heard[2 * 4800], 0.0f);
    EXPECT_FALSE(source->isPlaying()) << "a voice that reached its end stops";
    EXPECT_EQ(source->time(), 0.0f);
}

TEST_F(MixerTest, LoopsWrapAndTransportKeepsOrRewindsThePosition) {
    auto* source = NewSource(ConstantClip(0.01f));  // 480 frames
    source->SetLoop(true);
    source->Play();
    auto heard = AudioSystem::RenderOffline(2000);
    // 2000 frames cross the loop point four times, at 480, 960, 1440 and 1920, and leave the
    // position at frame 80.
    EXPECT_FLOAT_EQ(Level(heard, 0, 2000), 0.5f) << "no gap at the loop point";
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), (2000 % 480) / 48000.0f, 1e-6f);

    const float before = source->time();
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_TRUE(source->isPaused());
    heard = AudioSystem::RenderOffline(512);
    // Measured from frame 0, so a pause must silence the voice at once, without a fade.
    EXPECT_EQ(Level(heard, 0, 512), 0.0f);
    EXPECT_FLOAT_EQ(source->time(), before) << "pausing keeps the position";
    source->UnPause();
    EXPECT_TRUE(source->isPlaying());
    heard = AudioSystem::RenderOffline(256);
    EXPECT_FLOAT_EQ(heard[0], 0.5f);

    source->SetTime(0.005f);
    EXPECT_FLOAT_EQ(source->time(), 0.005f) << "the asked position reads back before the mixer applies it";
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
    // This render lets the mixer apply the stop. The position is read after it, and the next
    // render has to be silent throughout.
    AudioSystem::RenderOffline(256);
    EXPECT_EQ(source->time(), 0.0f);
    EXPECT_EQ(FirstSound(AudioSystem::RenderOffline(256)), -1);
}

TEST_F(MixerTest, CommandsBeyondTheQueueCapacityAreAllApplied) {
    auto* source = NewSource(ConstantClip(1.0f, 1.0f));
    source->Play();
    // Nothing is rendered inside the loop, so the mixer cannot empty its queue. The surplus has to
    // be kept in order, because the 0.3 set last must win over the values before it.
    for (int i = 0; i < 3 * static_cast<int>(Engine::AudioMixer::kQueueCapacity); ++i) {
        source->SetVolume(static_cast<float>(i % 10) / 10.0f);
    }
    source->SetVolume(0.3f);
    const auto heard = AudioSystem::RenderOffline(2048);
    // Only the last of 2048 frames is compared, which leaves time for the backlog and the volume
    // ramp to finish.
    EXPECT_NEAR(heard[2 * 2047], 0.3f, 1e-6f);
    EXPECT_EQ(AudioSystem::CommandsProcessed(), AudioSystem::Mixer().CommandsProcessed());
}

TEST_F(MixerTest, ClipDataLivesUntilTheMixerHasLetGoOfIt) {
    auto* source = NewSource(ConstantClip(1.0f));
    source->Play();
    AudioSystem::RenderOffline(256);
    // A weak pointer watches the data without keeping it alive. The render before it has already
    // given the mixer this clip.
    std::weak_ptr<const Engine::AudioClipData> old = source->clip()->data();
    source->SetClip(ConstantClip(1.0f, 0.25f));
    EXPECT_FALSE(old.expired()) << "the mixer may still read it until it applies the new clip";
    AudioSystem::RenderOffline(256);
    EXPECT_TRUE(old.expired());
}

TEST_F(MixerTest, PendingClipsPlaySilentlyAndEveryVoiceCanBeTaken) {
    auto pending = Engine::AudioClip::CreatePending("later");
    EXPECT_EQ(pending->loadState(), Engine::AudioDataLoadState::Loading);
    auto* source = NewSource(pending);
    source->Play();
    // Play on a clip that is still loading does not count as playing.
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(FirstSound(AudioSystem::RenderOffline(512)), -1);

    std::vector<AudioSource*> sources;
    sources.reserve(Engine::AudioMixer::kMaxVoices);
    // Creates kMaxVoices more sources while the first one still holds a voice, so the last one
    // finds none left and reports -1.
    for (int i = 0; i < Engine::AudioMixer::kMaxVoices; ++i) {
        sources.push_back(NewSource(ConstantClip(0.01f, 0.001f)));
    }
    EXPECT_EQ(sources.back()->voice(), -1) << "one voice is already taken by the first source";
    EXPECT_TRUE(Log().Contains("voices are in use"));
    sources.back()->Play();  // silent, no crash
    EXPECT_FALSE(sources.back()->isPlaying());
}

TEST_F(MixerTest, ThreeDVoicesArePannedAndAttenuatedAgainstTheListener) {
    struct Case {
        const char* name;
        Engine::Vector3 position;
        float spread;
        float left, right;
    };
    // The expected gains follow 1 / distance: 0.1 at ten units, 0.25 at four, full level inside
    // minDistance and silence past maxDistance. With spread 0 a source at the side is heard in one
    // channel only; with 180 both channels carry the whole gain.
    const Case cases[] = {
        {"right, ten away", {10, 0, 0}, 0, 0.0f, 0.1f},
        {"left, inside minDistance", {-0.5f, 0, 0}, 0, 1.0f, 0.0f},
        {"right, spread 180 plays centred", {10, 0, 0}, 180, 0.1f, 0.1f},
        {"ahead", {0, 4, 0}, 0, 0.25f, 0.25f},
        {"past maxDistance", {600, 0, 0}, 0, 0.0f, 0.0f},
    };
    Engine::GameObject::Create("Ears")->AddComponent<Engine::AudioListener>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* source = NewSource(ConstantClip(1.0f, 1.0f));
        source->SetSpatialBlend(1);
        source->SetSpread(c.spread);
        source->SetDopplerLevel(0);
        source->transform()->SetPosition(c.position);
        source->Play();
        StepFrames(1);
        const auto heard = AudioSystem::RenderOffline(1024);
        // Only the second half of the render is measured, after the voice has settled.
        EXPECT_NEAR(Level(heard, 512, 1024, 0), c.left, 1e-4f);
        EXPECT_NEAR(Level(heard, 512, 1024, 1), c.right, 1e-4f);
        Engine::Object::Destroy(source->gameObject());
        // The extra frame lets the removal take effect; a voice left over would add to the next
        // case's level.
        StepFrames(1);
    }
}

}  // namespace
