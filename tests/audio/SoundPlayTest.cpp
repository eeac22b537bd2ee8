// Playing records: scheduled starts, the voice pool, records played twice, stopAt, pause and
// resume, language variants, triggers and the verbatim warnings.
#include <gtest/gtest.h>

#include <cmath>

#include "SoundFixture.h"
#include "engine/Behaviour.h"

namespace SoundTest {
namespace {

using AudioTest::FirstSound;
using Engine::AudioSystem;

// Frame() steps the engine first and then renders that frame's sound, so the manager sees the
// playback position left by the frame before. At the default 0.1 s a one-second clip fills ten
// frames, and something due at a given time happens in the first step that finds the position at
// or past it. The frame counts in these tests follow from that.
class SoundPlayTest : public SoundFixture {};

TEST_F(SoundPlayTest, DelayedPlayStartsAtThatSampleOfTheAudioClock) {
    MakeManager();
    // One frame renders 4800 samples per channel, so each delay falls inside it: 0.01 s is first
    // heard at sample 480 and 0.05 s at sample 2400.
    for (float delay : {0.0f, 0.01f, 0.05f}) {
        SCOPED_TRACE(delay);
        AddConstant("pad", 1.0f);
        Frame();  // the clock moves on between cases
        ASSERT_TRUE(SoundManager::Play("pad", delay));
        const auto heard = Frame();
        EXPECT_EQ(FirstSound(heard), std::lround(delay * 48000.0f));
        // Voices and record both go, so the next delay starts from silence with a newly registered
        // "pad".
        SoundManager::StopAllSounds();
        SoundManager::RemoveAllSounds();
        Frame();
    }
}

TEST_F(SoundPlayTest, VoicesArePooledUnderTheManagerAndReused) {
    auto* manager = MakeManager();
    // No frame passes between the two plays below, so the first voice is still busy when the
    // second is requested. Each clip lasts 0.15 s and therefore ends during the second frame.
    AddConstant("a", 0.15f);
    AddConstant("b", 0.15f);
    SoundManager::Play("a");
    SoundManager::Play("b");
    auto& state = SoundManager::state();
    ASSERT_EQ(state._pool.size(), 2u) << "every voice was busy, so a second one was made";
    auto* first = state._pool[0].Get();
    EXPECT_EQ(first->gameObject()->name(), "AudioEmitter");
    EXPECT_EQ(first->transform()->parent(), manager->transform());
    EXPECT_EQ(state._currentPlaying.Get(), state._pool[1].Get());
    Frame();
    Frame();
    Frame();  // both have ended: pass 1 clears their clips, pass 3 drops the records
    EXPECT_FALSE(first->clip());
    EXPECT_TRUE(state._AllPlaying.empty());
    SoundManager::Play("a");
    EXPECT_EQ(state._pool.size(), 2u) << "an idle voice is reused";
    // Both voices are idle by now, and the first one in the pool is taken.
    EXPECT_EQ(state._currentPlaying.Get(), first);
}

TEST_F(SoundPlayTest, ARecordPlayedTwiceIsListedTwiceAndTheOlderVoicePlaysToItsEnd) {
    MakeManager();
    auto record = AddConstant("pad", 0.5f);
    SoundManager::Play("pad");
    EXPECT_FLOAT_EQ(EndLevel(Frame()), 0.5f);
    EXPECT_FLOAT_EQ(EndLevel(Frame()), 0.5f);
    auto* older = record->currentSource.Get();
    SoundManager::Play("pad");
    auto& playing = SoundManager::state()._AllPlaying;
    ASSERT_EQ(playing.size(), 2u);
    EXPECT_EQ(playing[0], record);
    EXPECT_EQ(playing[1], record);
    EXPECT_NE(record->currentSource.Get(), older) << "currentSource names the newer voice";
    // Each voice plays a constant 0.5, so the end level counts the voices and 1.0 means two. The
    // older one started two frames earlier, so its 0.5 s fill frames one to five, and the sixth
    // frame holds the newer voice alone.
    EXPECT_FLOAT_EQ(EndLevel(Frame()), 1.0f) << "both voices sound";
    Frame();
    EXPECT_FLOAT_EQ(EndLevel(Frame()), 1.0f) << "the older voice plays its last block";
    EXPECT_FLOAT_EQ(EndLevel(Frame()), 0.5f) << "the older voice has played its 0.5 s to the end";
    EXPECT_FALSE(older->isPlaying());
    EXPECT_TRUE(record->currentSource->isPlaying());
}

TEST_F(SoundPlayTest, StopAtStopsInTheFirstFrameThatReachesIt) {
    MakeManager();
    struct Case {
        float stopAt, stored;
        int audibleFrames;
    };
    // With 0.25 the steps of frames two and three see 0.1 s and 0.2 s and let the sound go on. The
    // fourth sees 0.3 s and stops it before rendering, which leaves three audible frames. A stop
    // time at or past the clip's length, zero or a negative one is stored as 0, which means no
    // early stop, so all ten frames sound.
    const Case cases[] = {{0.25f, 0.25f, 3}, {1.0f, 0, 10}, {2.0f, 0, 10}, {0, 0, 10}, {-1, 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAt);
        AddConstant("pad", 1.0f);
        auto record = SoundManager::Play("pad", 0, 0, c.stopAt);
        ASSERT_TRUE(record);
        EXPECT_FLOAT_EQ(record->stopAt, c.stored);
        int audible = 0;
        // Two frames more than the clip lasts, so a sound that ran on too long would be counted.
        for (int f = 0; f < 12; ++f) {
            if (EndLevel(Frame()) > 0) {
                ++audible;
            }
        }
        EXPECT_EQ(audible, c.audibleFrames);
        SoundManager::RemoveAllSounds();
    }
}

TEST_F(SoundPlayTest, PlayAtStartsPartWayThroughTheClip) {
    MakeManager();
    std::vector<float> ramp(48000);
    // Each sample's value is its own time in seconds, so the first value heard tells where
    // playback began. Starting at 0.5 s gives 0.5, and the tolerance of 1e-4 allows about five
    // samples.
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<float>(i) / 48000.0f;
    }
    SoundManager::AddSound(Engine::AudioClip::Create("ramp", 1, 48000, ramp), "ramp", soundTrack::EffectSound,
                           "", false, false, 0, false, 0, false, {}, false, nullptr, 0, "");
    SoundManager::Play("ramp", 0, 0.5f);
    const auto heard = Frame();
    EXPECT_NEAR(heard[0], 0.5f, 1e-4f);
}

TEST_F(SoundPlayTest, PauseTrueHoldsTheSoundAndPauseFalseResumesIt) {
    MakeManager();
    auto record = AddConstant("pad", 1.0f);
    SoundManager::Play("pad");
    EXPECT_GT(EndLevel(Frame()), 0);
    // The two frames rendered while paused must not move the position. It ends at 0.2 s, from one
    // frame before the pause and one after it, not at 0.4 s.
    record->Pause(true);
    EXPECT_EQ(EndLevel(Frame()), 0);
    EXPECT_EQ(EndLevel(Frame()), 0);
    ASSERT_EQ(SoundManager::state()._AllPlaying.size(), 1u) << "a paused record stays listed";
    EXPECT_TRUE(record->currentSource->clip()) << "and its voice keeps the clip";
    record->Pause(false);
    EXPECT_FLOAT_EQ(EndLevel(Frame()), 0.5f);
    EXPECT_NEAR(record->currentSource->time(), 0.2f, 1e-4f) << "it went on from where it paused";
}

TEST_F(SoundPlayTest, LanguageVariantsAreChosenByTheCurrentLanguage) {
    auto languageEntry = [](const std::string& name) {
        auto s = std::make_shared<Audio::Sound>();
        s->name = name;
        return s;
    };
    // The language fields are set before the manager is activated, so startingLanguage is already
    // in force when the first assertion reads it.
    MakeManager([&](SoundManager& m) {
        m.useMultiLanguage = true;
        m.startingLanguage = "zh";
        m.AllLanguages = {languageEntry("en"), languageEntry("zh")};
    });
    EXPECT_EQ(SoundManager::language(), "zh");
    auto clip = AudioTest::ConstantClip(0.1f);
    auto add = [&](const std::string& name, const std::string& language) {
        return SoundManager::AddSound(clip, name, soundTrack::VoiceSound, language, false, false, 0, false, 0,
                                      false, {}, false, nullptr, 0, "");
    };
    auto helloEn = add("hello", "en");
    auto helloZh = add("hello", "zh");
    auto byeEn = add("bye", "en");
    auto byeAll = add("bye", "All");
    auto onlyEn = add("only", "en");
    // In zh, "hello" has its own variant and "bye" falls back to the one marked All, although an
    // en variant was registered first. The repeats would show a choice that changes from call to
    // call.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(SoundManager::Play("hello"), helloZh);
        EXPECT_EQ(SoundManager::Play("bye"), byeAll);
    }
    Log().Clear();
    EXPECT_FALSE(SoundManager::Play("only")) << "no variant in zh or All";
    EXPECT_EQ(Log().CountType(Engine::LogType::Warning), 0) << "silently";

    // An unknown language is reported and the current one stays, so the switch to "en" below
    // starts from "zh".
    SoundManager::SetLanguage("fr");
    EXPECT_TRUE(Log().Contains("Couldn't find fr language. Please check the typo."));
    EXPECT_EQ(SoundManager::language(), "zh");
    SoundManager::SetLanguage("en");
    EXPECT_EQ(SoundManager::Play("only"), onlyEn);
    EXPECT_EQ(SoundManager::Play("hello"), helloEn);
    (void)byeEn;

    // An empty language list gives a warning at play time, but the current language "en" still
    // selects the variant.
    SoundManager::state()._AllLanguages.clear();
    Log().Clear();
    EXPECT_EQ(SoundManager::Play("hello"), helloEn) << "play goes on";
    EXPECT_TRUE(Log().Contains("You are using Multi Language Feature, but you have no language created."));
}

TEST_F(SoundPlayTest, WarningsAreTheSystemsOwnTexts) {
    MakeManager();
    struct Case {
        std::function<void()> call;
        std::string warning;
    };
    // Lookups by name and by track have different texts, and the track's text contains its
    // enumerator name. The calls also check that a failed lookup gives an empty result.
    const Case cases[] = {
        {[] { EXPECT_FALSE(SoundManager::Play("nothing")); },
         "You sent the wrong name, there's none : nothing Sound"},
        {[] { EXPECT_TRUE(SoundManager::GetSounds("nothing").empty()); },
         "There's no: nothing AudioClip set. Check the typo"},
        {[] { EXPECT_TRUE(SoundManager::GetSoundPlaying("nothing").empty()); },
         "There's no: nothing AudioClip set. Check the typo"},
        {[] { EXPECT_TRUE(SoundManager::GetSounds(track::VoiceSound).empty()); },
         "There's no: VoiceSound Track set. Check the typo"},
        {[] { EXPECT_TRUE(SoundManager::GetSoundPlaying(track::All).empty()); },
         "There's no: All Track set. Check the typo"},
    };
    for (const Case& c : cases) {
        // Clearing the log per case makes the count of one below apply to this call alone.
        Log().Clear();
        c.call();
        EXPECT_TRUE(Log().Contains(c.warning)) << c.warning;
        EXPECT_EQ(Log().CountType(Engine::LogType::Warning), 1);
    }
    // Play by a path the asset loader does not have: nothing is registered or played.
    SoundManager::Play("Audio/missing", soundTrack::EffectSound, false, 0);
    EXPECT_FALSE(SoundManager::GetSound("Audio/missing"));
    EXPECT_TRUE(SoundManager::state()._AllPlaying.empty());
}

TEST_F(SoundPlayTest, FpsBelowTwoIsStoredAsOne) {
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {-5, 1}, {60, 60}};
    for (auto [in, out] : cases) {
        // No manager exists yet: the rate is kept in static state and can be set before one is
        // made.
        SoundManager::SetFps(in);
        EXPECT_EQ(SoundManager::fps(), out) << in;
    }
    // Creation takes over fpsInitial, replacing the 60 left by the last case above.
    MakeManager([](SoundManager& m) { m.fpsInitial = 30; });
    EXPECT_EQ(SoundManager::fps(), 30);
}

// Counts the "OnHit" messages a trigger sends and answers false to other method names, so that
// unrelated messages do not change the count.
class Receiver : public Engine::Behaviour {
public:
    bool OnMessage(std::string_view method) override {
        if (method != "OnHit") {
            return false;
        }
        ++calls;
        return true;
    }
    int calls = 0;
};

TEST_F(SoundPlayTest, TriggersFireOnceAtTheirTime) {
    MakeManager();
    auto* target = Engine::GameObject::Create("Target")->AddComponent<Receiver>();
    struct Case {
        const char* name;
        std::function<void(Audio::Sound&)> arm;
        int framesBefore;  // frames that pass with no call yet
    };
    // The custom time of 0.35 s passes four frames in silence, because the fourth step sees 0.3 s
    // and the fifth sees 0.4 s. End triggers wait for the eleventh step, the first to see the full
    // 1.0 s.
    const Case cases[] = {
        {"custom at 0.35 s",
         [&](Audio::Sound& s) { s.SetEventTriggerCustom("OnHit", target->gameObject(), 0.35f); }, 4},
        {"on start",
         [&](Audio::Sound& s) {
             s.SetEventTrigger(Audio::soundEventType::OnStart, "OnHit", target->gameObject());
         },
         0},
        {"on end",
         [&](Audio::Sound& s) {
             s.SetEventTrigger(Audio::soundEventType::OnEnd, "OnHit", target->gameObject());
         },
         10},
        {"-1 stands for the end",
         [&](Audio::Sound& s) { s.SetEventTriggerCustom("OnHit", target->gameObject(), -1); }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target->calls = 0;
        auto record = AddConstant("pad", 1.0f);
        c.arm(*record);
        EXPECT_TRUE(record->canShootEvent);
        SoundManager::Play("pad");
        for (int f = 0; f < c.framesBefore; ++f) {
            Frame();
        }
        EXPECT_EQ(target->calls, 0);
        // These frames alone outlast the clip, so a trigger that fired again would bring the count
        // above one.
        for (int f = 0; f < 14; ++f) {
            Frame();
        }
        EXPECT_EQ(target->calls, 1);
        EXPECT_FALSE(record->canShootEvent);
        SoundManager::RemoveAllSounds();
    }
}

// A stop before the trigger's time leaves it unfired, whichever way the voice is stopped; a
// trigger the playback already passed has fired and stays fired.
TEST_F(SoundPlayTest, AStopBeforeTheTriggerTimeNeverFiresIt) {
    MakeManager();
    auto* target = Engine::GameObject::Create("Target")->AddComponent<Receiver>();
    struct Case {
        const char* name;
        float triggerAt;
        std::function<void()> stop;
        int calls;
    };
    // The last case fires before its stop: the second frame's step already sees 0.1 s, while the
    // loop below runs on until 0.2 s.
    const Case cases[] = {
        {"record stop at 0.2 s", 0.8f, [] { SoundManager::Stop("pad"); }, 0},
        {"track stop at 0.2 s", 0.8f, [] { SoundManager::Stop(Audio::soundTrack::EffectSound); }, 0},
        {"stop all at 0.2 s", 0.8f, [] { SoundManager::StopAllSounds(); }, 0},
        {"end trigger, stop at 0.2 s", -1, [] { SoundManager::Stop("pad"); }, 0},
        {"already reached at 0.1 s", 0.1f, [] { SoundManager::Stop("pad"); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target->calls = 0;
        auto record = AddConstant("pad", 1.0f);
        record->SetEventTriggerCustom("OnHit", target->gameObject(), c.triggerAt);
        SoundManager::Play("pad");
        // Waits on the voice's own position rather than a frame count, and ends early if the
        // record no longer has a voice.
        while (record->currentSource.Get() && record->currentSource.Get()->time() < 0.2f)
            Frame();
        c.stop();
        // Fourteen frames pass both the 0.8 s trigger time and the clip's natural end, so a
        // trigger left armed by the stop would show here.
        for (int f = 0; f < 14; ++f)
            Frame();
        EXPECT_EQ(target->calls, c.calls);
        SoundManager::RemoveAllSounds();
    }
}

}  // namespace
}  // namespace SoundTest
