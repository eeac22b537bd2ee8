// Creation from scene data, the single-instance rule, unloading after a minute, removal,
// resource and stream records, and the scene music.
#include <gtest/gtest.h>

#include <filesystem>

#include "ContentServer.h"
#include "SoundFixture.h"
#include "audio/RegisterComponents.h"
#include "audio/SoundAssets.h"
#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/audio/AudioListener.h"

namespace SoundTest {
namespace {

using Engine::Json;

// Follows sound records from registration to removal by driving the static SoundManager calls and
// stepping the engine by hand with Frame(), which advances the clock and then renders the sound of
// that stretch. Results are read from the lists in SoundManager::state(), the voices the records
// name, the rendered samples and the log. Work done by the per-frame passes or by coroutines shows
// only after further frames. Tests that loop over cases reset the engine and call SetUp() again,
// because a manager with useSameSM outlives a scene load.
class SoundLifecycleTest : public SoundFixture {
protected:
    // True when a listed record named `name` has a playing voice.
    static bool Playing(const std::string& name) {
        // currentSource names only the newest voice of a record, so an older voice still sounding
        // after a second play is not seen here. It is tested first because a listed record may
        // have no voice to ask.
        for (const auto& r : SoundManager::state()._AllPlaying) {
            if (r->name == name && r->currentSource && r->currentSource->isPlaying()) {
                return true;
            }
        }
        return false;
    }
    // The scene has no objects, so what changes after the load comes from the sound manager and
    // not from scene content. The load is followed by one 0.1 s frame. A failed ASSERT_TRUE in
    // here leaves only this helper; the calling test carries on.
    void LoadScene(const std::string& name) {
        const Json doc = {
            {"format", "qov-scene"}, {"version", 1}, {"name", name}, {"objects", Json::array()}};
        ASSERT_TRUE(Engine::SceneManager::LoadSceneFromDocument(name, doc));
        Frame();
    }
};

// Times are engine seconds moved on in 1 s frames, so a hundred of them pass without waiting. The
// path is played near the start and again at about 35 s, which puts the end of its minute at about
// 95 s; the looks after 89.5 s and 100.5 s lie on either side of that.
TEST_F(SoundLifecycleTest, APathIsLoadedOnceAndUnloadedAMinuteAfterItsLastPlay) {
    MakeManager();
    Frame(1.0f);  // Start arms the 10-second check
    SoundManager::Play("Audio/click", soundTrack::EffectSound, false, 0);
    auto record = SoundManager::GetSound("Audio/click");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->track, soundTrack::EffectSound);
    EXPECT_TRUE(Audio::SoundAssets::IsHeld("Audio/click"));
    EXPECT_GT(AudioTest::Level(Frame(1.0f), 0, 48000), 0.0f) << "the click is heard";
    // A record that keeps playing is not unloaded; once stopped it goes at the next check.
    auto pad = AddConstant("pad", 0.5f);
    // The clip lasts 0.5 s. Without the loop it would end inside the next 1 s frame, and the
    // record would not count as playing when the checks come round.
    pad->loop = true;
    SoundManager::Play("pad");

    while (Engine::Time::time() < 34.5) {
        Frame(1.0f);
    }
    SoundManager::Play("Audio/click", soundTrack::VoiceSound, true, 0);  // reuses the record
    EXPECT_EQ(SoundManager::GetSounds("Audio/click").size(), 1u);
    EXPECT_EQ(record->track, soundTrack::EffectSound) << "track and loop matter only on creation";
    // The renewed lastPlayTime is what keeps the record: counted from the first play, its minute
    // would be over before the 75.5 s mark.
    EXPECT_NEAR(record->lastPlayTime, Engine::Time::time(), 1e-3);

    while (Engine::Time::time() < 75.5) {
        Frame(1.0f);
    }
    // The pad was last played more than 70 s ago, so its age alone would have removed it by now.
    ASSERT_TRUE(SoundManager::GetSound("pad")) << "still playing";
    SoundManager::Stop("pad");
    while (Engine::Time::time() < 89.5) {
        Frame(1.0f);
    }
    EXPECT_FALSE(SoundManager::GetSound("pad"));
    // The test's own shared pointer keeps the record object in memory, which is why it can still
    // be asked whether it was destroyed.
    EXPECT_TRUE(pad->IsDestroyed());
    EXPECT_EQ(SoundManager::GetSound("Audio/click"), record) << "55 s after its last play";
    // Age is looked at only every 10 seconds, so a record can outlive its minute by part of an
    // interval. This stretch runs to 66 s after the last play and takes in the check that finds
    // the record too old.
    while (Engine::Time::time() < 100.5) {
        Frame(1.0f);
    }
    EXPECT_FALSE(SoundManager::GetSound("Audio/click")) << "gone 60 s after its last play";
    // The asset hold must end with the record, or the clip would stay loaded with nothing left to
    // play it.
    EXPECT_FALSE(Audio::SoundAssets::IsHeld("Audio/click"));
    SoundManager::Play("Audio/click", soundTrack::EffectSound, false, 0);
    auto again = SoundManager::GetSound("Audio/click");
    ASSERT_TRUE(again);
    EXPECT_NE(again, record) << "the next play loads it again";
    EXPECT_TRUE(Audio::SoundAssets::IsHeld("Audio/click"));
}

TEST_F(SoundLifecycleTest, SceneDataConfiguresTheManagerAndOneInstanceRules) {
    // The scene names its components by type string, so registration comes before the document is
    // loaded.
    Audio::RegisterComponents();
    Engine::GameObject::Create("Camera")->AddComponent<Engine::AudioListener>();
    const Json doc = Json::parse(R"({
        "format": "qov-scene", "version": 1, "name": "Main",
        "objects": [{"name": "Sounds", "components": [
            {"type": "AudioListener", "fields": {}},
            {"type": "SoundManager", "fields": {
                "useSameSM": true, "bkgVolume": 0.25, "efxVolume": 2, "fpsInitial": 0,
                "AllSoundsHolder": [{"name": "a", "track": 1}, {"name": "b", "loop": true}],
                "AllResourceSoundsHolder": [{"name": "r", "isResourceSound": true, "nameInResourceFolder": "x"}],
                "StartingBkgsSoundsHolder": ["Main;a"],
                "dontStopIfSameSoundHolder": true
            }}]}]})");
    ASSERT_TRUE(Engine::SceneManager::LoadSceneFromDocument("Main", doc));
    StepFrames(1);
    auto& s = SoundManager::state();
    ASSERT_TRUE(s.SMInstance);
    // Both holders feed one list, AllSoundsHolder first: a and b take places 0 and 1, r from
    // AllResourceSoundsHolder takes place 2.
    ASSERT_EQ(s._AllSounds.size(), 3u);
    EXPECT_EQ(s._AllSounds[0]->name, "a");
    EXPECT_EQ(s._AllSounds[0]->track, soundTrack::EffectSound);
    EXPECT_TRUE(s._AllSounds[1]->loop);
    EXPECT_TRUE(s._AllSounds[2]->isResourceSound);
    EXPECT_FLOAT_EQ(SoundManager::backgroundVolume(), 0.25f);
    // Scene values obey the same limits as the setters: efxVolume 2 is stored as 1, and fpsInitial
    // 0 as 1.
    EXPECT_FLOAT_EQ(SoundManager::effectsVolume(), 1.0f);
    EXPECT_EQ(SoundManager::fps(), 1);
    EXPECT_EQ(s.StartingBkgsSounds, std::vector<std::string>{"Main;a"});
    EXPECT_TRUE(s.dontStopIfSameSound);
    EXPECT_EQ(s.oldLevel, "");
    auto listeners = Engine::Object::FindObjectsOfType<Engine::AudioListener>();
    // The camera and the Sounds object each brought a listener, so this fails if the extra one
    // survives.
    ASSERT_EQ(listeners.size(), 1u) << "only the manager's own listener is left";
    EXPECT_EQ(listeners[0]->gameObject(), s.SMInstance->gameObject());

    // A second instance with useSameSM removes itself; the first stays live across loads.
    SoundManager* first = s.SMInstance.Get();
    // Held as a Ref because this object is about to be destroyed: the Ref then reads as false,
    // where a plain pointer would dangle.
    Engine::Ref<SoundManager> second =
        MakeManager([](SoundManager& m) { m.useSameSM = true; }, "SecondManager");
    StepFrames(1);
    EXPECT_FALSE(second) << "its object was destroyed";
    EXPECT_EQ(s.SMInstance.Get(), first);
    LoadScene("Other");
    EXPECT_EQ(s.SMInstance.Get(), first);
}

TEST_F(SoundLifecycleTest, RemovalUnloadsAndDestroysOnlyWhatItNames) {
    MakeManager();
    auto normal = AddConstant("normal", 1.0f);
    // The address need not answer, since only the flags and the URL of the record are read.
    auto stream =
        SoundManager::AddStreamSound("http://127.0.0.1:1/none.ogg", "stream", soundTrack::EffectSound, "",
                                     false, false, 0, false, 0, false, {}, false, nullptr, 0, "");
    auto resource = SoundManager::AddResourceSound("Sounds/x", "resource", soundTrack::EffectSound, "", false,
                                                   false, 0, false, 0, false, {}, false, nullptr, 0, "");
    EXPECT_TRUE(stream->isStreamSound && !stream->isResourceSound &&
                stream->URL == "http://127.0.0.1:1/none.ogg");
    EXPECT_TRUE(resource->isResourceSound && resource->nameInResourceFolder == "Sounds/x");
    SoundManager::Play("normal");

    // The voice does not depend on the lists, so it plays on after the record has left them. The
    // test's pointer still reaches it through the record.
    SoundManager::RemoveSoundByName("normal");
    EXPECT_FALSE(SoundManager::GetSound("normal"));
    EXPECT_TRUE(SoundManager::state()._AllPlaying.empty());
    EXPECT_FALSE(normal->IsDestroyed()) << "dropped from the lists only";
    EXPECT_TRUE(normal->currentSource->isPlaying()) << "and not stopped";

    // The bulk calls tell records apart by isStreamSound and isResourceSound. The resource record
    // is looked at between the two calls to show that removing one kind leaves the other alone.
    SoundManager::RemoveAllStreamSounds();
    EXPECT_TRUE(stream->IsDestroyed());
    EXPECT_FALSE(resource->IsDestroyed());
    SoundManager::RemoveAllResourceSounds();
    EXPECT_TRUE(resource->IsDestroyed());
    // The first normal record has already left the lists, so a new one is needed here. It is
    // played so that _AllPlaying has an entry to clear as well.
    auto other = AddConstant("other", 1.0f);
    SoundManager::Play("other");
    SoundManager::RemoveAllNormalSounds();
    EXPECT_TRUE(other->IsDestroyed());
    EXPECT_TRUE(SoundManager::state()._AllSounds.empty());
    EXPECT_TRUE(SoundManager::state()._AllPlaying.empty());
}

TEST_F(SoundLifecycleTest, ResourceRecordsLoadTheirClipAtPlay) {
    const auto root = QovTest::MakeTempDir("sound-resources");
    std::filesystem::create_directories(root / "Sounds");
    std::filesystem::copy_file(QovTest::SampleDir() / "content/Assets/Bundles/Audio/click.wav",
                               root / "Sounds/click.wav");
    // Resource names are relative to this root and carry no extension: Sounds/click is read from
    // Sounds/click.wav.
    Engine::Resources::SetRoot(root.string());
    MakeManager();
    auto record = SoundManager::AddResourceSound("Sounds/click", "res", soundTrack::EffectSound, "", false,
                                                 false, 0, false, 0, false, {}, false, nullptr, 0, "");
    SoundManager::Play("res");
    // No frame runs between Play and this check, so the load is finished by the time Play returns.
    ASSERT_TRUE(record->clip) << "the loaded clip is kept in the record";
    EXPECT_EQ(record->clip->frequency(), 22050);
    EXPECT_GT(AudioTest::Level(Frame(), 0, 4800), 0.0f);

    auto missing = SoundManager::AddResourceSound("Sounds/none", "gone", soundTrack::EffectSound, "", false,
                                                  false, 0, false, 0, false, {}, false, nullptr, 0, "");
    ASSERT_TRUE(SoundManager::Play("gone")) << "the voice is started with no clip";
    EXPECT_FALSE(missing->clip);
    // The whole mix has to be silent, so this also relies on the click of "res" having ended
    // within the frame before.
    EXPECT_EQ(AudioTest::FirstSound(Frame()), -1);
}

TEST_F(SoundLifecycleTest, StreamRecordsStartOnceTheirDownloadHasLoaded) {
    // The server offers the sample audio folder: click.wav is in it, while none.wav is not and
    // gets a 404.
    ContentServer::Server server((QovTest::SampleDir() / "content/Assets/Bundles/Audio").string());
    auto* manager = MakeManager();
    auto record =
        SoundManager::AddStreamSound(server.BaseUrl() + "/click.wav", "remote", soundTrack::EffectSound, "",
                                     false, false, 0, false, 0, false, {}, false, nullptr, 0, "");
    auto failing =
        SoundManager::AddStreamSound(server.BaseUrl() + "/none.wav", "broken", soundTrack::EffectSound, "",
                                     false, false, 0, false, 0, false, {}, false, nullptr, 0, "");
    // No frame runs before the next checks, so the start message and a clip in the Loading state
    // must already be there when StartCoroutine returns.
    manager->StartCoroutine(SoundManager::DownloadStreamSound(record, 0));
    manager->StartCoroutine(SoundManager::DownloadStreamSound(failing, 1));
    EXPECT_TRUE(Log().Contains("QELM: Starting downloading remote."));
    ASSERT_TRUE(record->clip);
    EXPECT_EQ(record->clip->loadState(), Engine::AudioDataLoadState::Loading);
    SoundManager::Play("remote");
    // Playing a clip that is still loading only queues it. The flag stays set until the queue has
    // been served.
    EXPECT_TRUE(SoundManager::state()._playStreamSound);

    bool heard = false;
    // The download takes real time while the engine clock moves only with the frames, hence the
    // sleep of 2 ms a turn: 5000 turns make the 10 s.
    for (int i = 0; i < 5000 && !heard; ++i) {  // up to ~10 s on a loaded machine
        heard = AudioTest::FirstSound(Frame(0.01f)) >= 0;
        if (!heard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EXPECT_TRUE(heard) << "the queued voice started once the clip had loaded";
    EXPECT_FALSE(SoundManager::state()._playStreamSound);
    EXPECT_TRUE(Log().Contains("QELM: Finished downloading remote with success."));
    // The two downloads end independently, so the failure is waited for by its own log line.
    for (int i = 0; i < 5000 && !Log().Contains("QELM: Failed downloading broken"); ++i) {
        Frame(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(Log().Contains("QELM: Failed downloading broken: HTTP status 404"));
    EXPECT_FALSE(Log().Contains("QELM: Finished downloading broken"));
}

TEST_F(SoundLifecycleTest, SceneMusicFollowsTheSceneNames) {
    // One scene load and the themes that must sound after it. playBefore serves the case where a
    // load should stop a theme that no earlier load has started.
    struct Step {
        std::string scene;
        std::vector<std::string> playing;  // every other theme is silent
        std::string playBefore;            // a theme started by hand before the load
    };
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        bool dontStop;
        std::vector<Step> steps;
        std::vector<std::string> warnings;
    };
    // Two keys are made from a scene name, both in lower case. For "Main Menu" the key that starts
    // music is "mainmenu" and the key that stops it is "main menu". The entry MainMenu therefore
    // starts menuTheme, but the load of Battle looks for "main menu", finds nothing and leaves the
    // theme on. The entry "Main Menu" is the reverse: nothing starts, yet a theme started by hand
    // is stopped. A scene without an entry gives the warning with no name in it; None gives no
    // warning.
    const Case cases[] = {
        {"spaces dropped from the new key: starts but is not stopped",
         {"MainMenu;menuTheme"},
         false,
         {{"Main Menu", {"menuTheme"}, ""}, {"Battle", {"menuTheme"}, ""}},
         {"You sent the wrong name, there's none :  Sound"}},
        {"spaces kept in the old key: does not start but stops",
         {"Main Menu;menuTheme"},
         false,
         {{"Main Menu", {}, ""}, {"Battle", {}, "menuTheme"}},
         {"You sent the wrong name, there's none :  Sound"}},
        {"any letter case", {"bAtTlE;battleTheme"}, false, {{"Battle", {"battleTheme"}, ""}}, {}},
        {"no entry: the previous music stops",
         {"Level1;levelTheme"},
         false,
         {{"Level1", {"levelTheme"}, ""}, {"Level2", {}, ""}},
         {"You sent the wrong name, there's none :  Sound"}},
        {"None plays nothing",
         {"Level1;levelTheme", "Level2;None"},
         false,
         {{"Level1", {"levelTheme"}, ""}, {"Level2", {}, ""}},
         {}},
        {"an entry without ';' is skipped",
         {"Broken", "Battle;battleTheme"},
         false,
         {{"Battle", {"battleTheme"}, ""}},
         {"SoundManager: scene music entry 'Broken' has no ';' and is skipped"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest runs SetUp once for a test, not once for a case. After the reset, the audio
        // output, the packages and the Observable have to be built again before a new manager is
        // made.
        Engine::Runtime::ResetForTests();
        SetUp();
        MakeManager([&](SoundManager& m) {
            m.useSameSM = true;
            m.playAtStart = true;
            m.StartingBkgsSoundsHolder = c.entries;
            m.dontStopIfSameSoundHolder = c.dontStop;
        });
        // All three themes are registered whether the entries name them or not, so one started by
        // mistake is noticed. At 30 s they outlast a case, so a silent theme was stopped and did
        // not just end.
        for (const char* theme : {"menuTheme", "battleTheme", "levelTheme"}) {
            AddConstant(theme, 30.0f, soundTrack::BackgroundSound);
        }
        // Only messages from the scene loads may count, not those of the set-up.
        Log().Clear();
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.scene);
            if (!step.playBefore.empty()) {
                SoundManager::Play(step.playBefore);
                Frame();
                ASSERT_TRUE(Playing(step.playBefore));
            }
            LoadScene(step.scene);
            for (const char* theme : {"menuTheme", "battleTheme", "levelTheme"}) {
                const bool expected =
                    std::find(step.playing.begin(), step.playing.end(), theme) != step.playing.end();
                EXPECT_EQ(Playing(theme), expected) << theme;
            }
        }
        for (const auto& w : c.warnings) {
            EXPECT_TRUE(Log().Contains(w)) << w;
        }
        if (c.warnings.empty()) {
            EXPECT_EQ(Log().CountType(Engine::LogType::Warning), 0);
        }
        EXPECT_EQ(SoundManager::state().oldLevel, [&] {
            std::string last = c.steps.back().scene;
            // The parameter is an unsigned char because tolower is undefined for negative values
            // other than EOF.
            std::transform(last.begin(), last.end(), last.begin(),
                           [](unsigned char ch) { return std::tolower(ch); });
            return last;
        }()) << "the old key keeps its spaces";
    }
}

TEST_F(SoundLifecycleTest, TheSameMusicGoesOnWithoutARestartOnlyWithDontStopIfSameSound) {
    for (bool dontStop : {true, false}) {
        SCOPED_TRACE(dontStop);
        Engine::Runtime::ResetForTests();
        SetUp();
        MakeManager([&](SoundManager& m) {
            m.useSameSM = true;
            m.playAtStart = true;
            m.StartingBkgsSoundsHolder = {"Level1;theme", "Level2;theme"};
            m.dontStopIfSameSoundHolder = dontStop;
        });
        auto theme = AddConstant("theme", 30.0f, soundTrack::BackgroundSound);
        LoadScene("Level1");
        Frame();
        auto* voice = theme->currentSource.Get();
        ASSERT_TRUE(voice && voice->isPlaying());
        const float before = voice->time();
        // LoadScene and Frame play 0.1 s each, so the position is about 0.2 s. It must be well
        // above 0 for a restart to be told from going on.
        EXPECT_GT(before, 0.15f);
        const size_t listed = SoundManager::state()._AllPlaying.size();
        // LoadScene is not used here: its extra frame would move the position on, and neither the
        // comparison with `before` nor the one with 0 would hold.
        ASSERT_TRUE(Engine::SceneManager::LoadSceneFromDocument(
            "Level2",
            {{"format", "qov-scene"}, {"version", 1}, {"name", "Level2"}, {"objects", Json::array()}}));
        ASSERT_TRUE(theme->currentSource->isPlaying());
        if (dontStop) {
            EXPECT_EQ(theme->currentSource.Get(), voice);
            EXPECT_FLOAT_EQ(theme->currentSource->time(), before) << "no restart";
            // A second play of the record would have added another entry to the list.
            EXPECT_EQ(SoundManager::state()._AllPlaying.size(), listed);
        } else {
            EXPECT_EQ(theme->currentSource->time(), 0.0f) << "stopped and started again";
        }
    }
}

}  // namespace
}  // namespace SoundTest
