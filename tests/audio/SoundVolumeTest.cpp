// Track volumes and mute flags as heard, and the per-frame fades.
#include <gtest/gtest.h>

#include "SoundFixture.h"

namespace SoundTest {
namespace {

// Checks volume, mute and fade settings by the level that comes out of the mix. Clips hold a
// constant 0.5, so a voice is heard at 0.5 times its volume times its fade, and voices add up.
// Settings are changed through the static SoundManager calls, and the next Frame() must already
// carry the new level. The setters work on shared state, so a later call can overwrite what an
// earlier one set.
class SoundVolumeTest : public SoundFixture {};

TEST_F(SoundVolumeTest, VolumesAreClampedToZeroToOne) {
    struct Setter {
        const char* name;
        void (*set)(float);
        float (*get)();
    };
    const Setter setters[] = {
        {"background", &SoundManager::SetBackgroundVolume, &SoundManager::backgroundVolume},
        {"effects", &SoundManager::SetEffectsVolume, &SoundManager::effectsVolume},
        {"voice", &SoundManager::SetVoiceVolume, &SoundManager::voiceVolume},
        {"all", &SoundManager::SetAllVolume, &SoundManager::allVolume},
    };
    const std::pair<float, float> values[] = {{1.5f, 1.0f}, {-1.0f, 0.0f}, {0.3f, 0.3f}};
    for (const Setter& s : setters) {
        for (auto [in, out] : values) {
            s.set(in);
            EXPECT_FLOAT_EQ(s.get(), out) << s.name << " " << in;
        }
    }
    // The all-tracks setter overwrites the separate volumes, so the tracks themselves are read
    // back here.
    SoundManager::SetAllVolume(0.7f);
    EXPECT_FLOAT_EQ(SoundManager::backgroundVolume(), 0.7f) << "All sets every track";
    EXPECT_FLOAT_EQ(SoundManager::voiceVolume(), 0.7f);
}

TEST_F(SoundVolumeTest, TrackVolumeAppliesToPlayingAndLaterSounds) {
    MakeManager([](SoundManager& m) { m.bkgVolume = 0.5f; });
    EXPECT_FLOAT_EQ(SoundManager::backgroundVolume(), 0.5f);
    AddConstant("music", 2.0f, soundTrack::BackgroundSound);
    AddConstant("hit", 2.0f, soundTrack::EffectSound);
    SoundManager::Play("music");
    SoundManager::Play("hit");
    auto heard = Frame();
    // The music gives 0.5 × 0.5 = 0.25 and the hit, at full volume, 0.5.
    EXPECT_FLOAT_EQ(EndLevel(heard), 0.25f + 0.5f);
    SoundManager::SetBackgroundVolume(1.5f);
    // 1.5 is limited to 1, so the music rises to 0.5 and not to 0.75.
    EXPECT_FLOAT_EQ(EndLevel(Frame()), 0.5f + 0.5f);
    SoundManager::SetEffectsVolume(0);
    EXPECT_FLOAT_EQ(EndLevel(Frame()), 0.5f);
}

TEST_F(SoundVolumeTest, MutingATrackSilencesItAndUnmutingRestoresItsVolume) {
    MakeManager([](SoundManager& m) { m.bkgVolume = 0.5f; });
    AddConstant("music", 2.0f, soundTrack::BackgroundSound);
    AddConstant("hit", 2.0f, soundTrack::EffectSound);
    SoundManager::Play("music");
    SoundManager::Play("hit");
    Frame();
    SoundManager::SetBkgMuted(true);
    EXPECT_TRUE(SoundManager::bkgMuted());
    EXPECT_FALSE(SoundManager::allMuted());
    EXPECT_FLOAT_EQ(EndLevel(Frame()), 0.5f) << "only the effect is heard";
    SoundManager::SetBkgMuted(false);
    // The music returns at 0.25, its volume from before the mute, and not at full level.
    EXPECT_FLOAT_EQ(EndLevel(Frame()), 0.25f + 0.5f);
}

TEST_F(SoundVolumeTest, ASoundStartedOnAMutedTrackStartsSilent) {
    MakeManager();
    AddConstant("hit", 2.0f, soundTrack::EffectSound);
    AddConstant("line", 2.0f, soundTrack::VoiceSound);
    SoundManager::SetEfxMuted(true);
    SoundManager::Play("hit");
    SoundManager::Play("line");
    const auto heard = Frame();
    EXPECT_FLOAT_EQ(EndLevel(heard), 0.5f) << "the voice line only";
    // If the muted hit were silenced only after its first block, this sample would be 1.0.
    EXPECT_FLOAT_EQ(heard[0], 0.5f) << "from the first sample";
}

TEST_F(SoundVolumeTest, AllMutedSilencesEverythingIncludingLaterSoundsAndUnmutesToAllVolume) {
    MakeManager([](SoundManager& m) { m.bkgVolume = 0.5f; });
    // Set directly, because SetAllVolume would also overwrite the background volume of 0.5 that
    // the test needs to differ.
    SoundManager::state()._allVolumeHold = 0.8f;  // the all-tracks volume differs from the track's
    AddConstant("music", 2.0f, soundTrack::BackgroundSound);
    AddConstant("hit", 2.0f, soundTrack::EffectSound);
    AddConstant("line", 2.0f, soundTrack::VoiceSound);
    SoundManager::Play("music");
    SoundManager::Play("hit");
    Frame();
    SoundManager::SetAllMuted(true);
    EXPECT_TRUE(SoundManager::allMuted());
    EXPECT_TRUE(SoundManager::bkgMuted() && SoundManager::efxMuted() && SoundManager::voiceMuted());
    EXPECT_EQ(EndLevel(Frame()), 0.0f);
    SoundManager::Play("line");
    const auto later = Frame();
    EXPECT_EQ(AudioTest::FirstSound(later), -1) << "a sound started while all are muted starts at 0";
    SoundManager::SetAllMuted(false);
    // The music comes back at 0.8 and not at its own 0.5. Three voices at 0.4 make 1.2, so the mix
    // is not limited to 1 here.
    EXPECT_FLOAT_EQ(EndLevel(Frame()), 3 * 0.8f * 0.5f) << "every playing sound gets the all-tracks volume";

    // Muting the three tracks one by one also reads as all muted.
    SoundManager::SetBkgMuted(true);
    SoundManager::SetEfxMuted(true);
    // Two muted tracks are not enough; the third one below completes the set.
    EXPECT_FALSE(SoundManager::allMuted());
    SoundManager::SetVoiceMuted(true);
    EXPECT_TRUE(SoundManager::allMuted());
}

TEST_F(SoundVolumeTest, FadeInRampsFromSilenceToTheTrackVolume) {
    MakeManager([](SoundManager& m) { m.efxVolume = 0.8f; });
    SoundManager::AddSound(AudioTest::ConstantClip(3.0f), "swell", soundTrack::EffectSound, "", false, true,
                           1.0f, false, 0, false, {}, false, nullptr, 0, "");
    SoundManager::Play("swell");
    auto heard = Frame();
    EXPECT_LT(AudioTest::Level(heard, 0, 16), 0.01f) << "the first block starts silent";
    // After 0.1 s of a 1 s fade the factor is 0.1: 0.5 × 0.8 × 0.1 = 0.04. From the tenth frame on
    // the level stays at 0.4.
    EXPECT_NEAR(EndLevel(heard), 0.5f * 0.8f * 0.1f, 1e-4f);
    for (int k = 2; k <= 12; ++k) {
        EXPECT_NEAR(EndLevel(Frame()), 0.5f * 0.8f * std::min(1.0f, 0.1f * static_cast<float>(k)), 1e-3f)
            << k;
    }
    const float full = SoundManager::state()._AllPlaying[0]->controllerFadeIn;
    Frame();
    EXPECT_EQ(SoundManager::state()._AllPlaying[0]->controllerFadeIn, full) << "stops advancing once full";
}

TEST_F(SoundVolumeTest, FadeInStaysSilentWhileMuted) {
    MakeManager();
    SoundManager::AddSound(AudioTest::ConstantClip(3.0f), "swell", soundTrack::EffectSound, "", false, true,
                           1.0f, false, 0, false, {}, false, nullptr, 0, "");
    SoundManager::SetEfxMuted(true);
    SoundManager::Play("swell");
    // Five frames are half of the fade, which would have reached 0.25 if the mute did not hold it
    // down.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(EndLevel(Frame()), 0.0f);
    }
}

TEST_F(SoundVolumeTest, FadeOutRampsToSilenceAtTheEnd) {
    MakeManager();
    auto record = SoundManager::AddSound(AudioTest::ConstantClip(1.0f), "tail", soundTrack::EffectSound, "",
                                         false, false, 0, true, 0.5f, false, {}, false, nullptr, 0, "");
    SoundManager::Play("tail");
    EXPECT_FLOAT_EQ(record->controllerFadeOut, 0.5f);
    for (int k = 1; k <= 10; ++k) {
        // The pass of frame k sees the position reached by the k - 1 frames heard before.
        const float position = 0.1f * static_cast<float>(k - 1);
        // The fade covers the last 0.5 s of a 1 s clip. In frame 8 the position is 0.7, so the
        // factor is 1 - 0.2 / 0.5 = 0.6 and the level 0.3. Before 0.5 s the formula gives more
        // than 1, which the clamp cuts to full volume.
        const float level = std::clamp(1.0f - (position - 0.5f) / 0.5f, 0.0f, 1.0f);
        EXPECT_NEAR(EndLevel(Frame()), 0.5f * level, 1e-3f) << k;
    }
    // A fade longer than the clip is not planned.
    auto longFade = SoundManager::AddSound(AudioTest::ConstantClip(0.3f), "short", soundTrack::EffectSound,
                                           "", false, false, 0, true, 0.5f, false, {}, false, nullptr, 0, "");
    SoundManager::Play("short");
    // A fade of 0.5 s does not fit into a clip of 0.3 s, so the value stays 0.
    EXPECT_EQ(longFade->controllerFadeOut, 0.0f);
}

}  // namespace
}  // namespace SoundTest
