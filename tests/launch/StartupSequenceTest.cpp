// The start-up sequence from App::Init to the hot-fix entry, against a local content server
// that answers the remote configuration, with the assembly served by a test loader.
#include "launch/StartupSequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "ContentServer.h"
#include "app/App.h"
#include "app/AppConfig.h"
#include "app/IStartupScreen.h"
#include "app/ScriptRuntimeManager.h"
#include "async/Await.h"
#include "audio/SoundManager.h"
#include "content/AssetsManager.h"
#include "core/FixedWaits.h"
#include "core/Logger.h"
#include "core/Observable.h"
#include "core/StageClock.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "launch/RegisterAllComponents.h"
#include "patchhost/HotUpdateMsgBoxPanel.h"
#include "qovfx/Sandbox.h"
#include "script/AssemblyBuilder.h"
#include "sdk/SdkManager.h"
#include "support/EngineTest.h"

namespace {
using Core::ScriptRuntimeManager;

// The entry logs the game time at which it runs.
const char* const kGlobal = R"(
local Global = class("Hotfix.Global")
function Global.Startup()
  Core.Logger.Log("hotfix entry at " .. string.format("%.3f", Engine.Time.time))
end
function Global.OnAppQuit() end
return Global
)";

// A loading view that records what the sequence tells it, with the game time of progress 1.
class RecordingScreen : public Engine::Behaviour, public Startup::IStartupScreen {
public:
    // The marker goes into the same list as the messages, so a test can check where initialisation
    // falls among them.
    void OnInit() override { messages.push_back("<init>"); }
    void SetProgress(float progress) override {
        // A negative time means that progress 1 has not been reached. Only the first such call
        // sets it, so repeated reports do not move the start of the measured wait.
        if (progress >= 1 && progressOneAt < 0) progressOneAt = Engine::Time::time();
    }
    void OnMessage(const std::string& msg) override { messages.push_back(msg); }
    void OnUpdateDownloadSize(const std::string&) override {}
    std::vector<std::string> messages;
    double progressOneAt = -1;
};

// Runs the real sequence on a scene built in code. A test calls Serve first, since MakeScene takes
// its address from the server, then steps frames until a log line or a box shows how far the
// sequence got.
class StartupSequenceTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Core::Logger::Init(Engine::Application::persistentDataPath());
        Startup::RegisterAllComponents();
        Startup::StartupSequence::Install();
    }
    void TearDown() override {
        // The server publishes a folder under DataDir, so it is destroyed before the base fixture
        // tears down.
        m_server.reset();
        EngineTest::TearDown();
    }
    // The remote configuration (none: HTTP 404) and the assembly's bytes.
    void Serve(const std::optional<std::string>& remoteJson, std::vector<std::uint8_t> dll) {
        const auto www = DataDir() / "www";
        std::filesystem::create_directories(www / "remote");
        // With no JSON the folder exists but the file does not, and the request for it ends in a
        // 404.
        if (remoteJson) std::ofstream(www / "remote" / "inner_test", std::ios::binary) << *remoteJson;
        m_server = std::make_unique<ContentServer::Server>(www.string());
        const auto dir = QovTest::MakeTempDir("hotfix");
        std::filesystem::create_directories(dir / "Hotfix");
        std::ofstream(dir / "Hotfix" / "Global.lua") << kGlobal;
        auto built = Script::AssemblyBuilder::FromFolder(dir.string());
        // An empty vector selects the assembly built from kGlobal; any other bytes take its place.
        // The symbols come from the built assembly in both cases, so only the assembly itself is
        // damaged.
        m_files[ScriptRuntimeManager::DLL_PATH] = dll.empty() ? built.assembly.Write() : std::move(dll);
        m_files[ScriptRuntimeManager::PDB_PATH] = built.symbols.Write();
        // The loader looks in m_files at the time of each load, so a test can still erase an entry
        // after Serve to make that load fail. It holds a pointer to the fixture and must not run
        // after the fixture is gone.
        ScriptRuntimeManager::SetAssetLoader(
            [this](const std::string& location) -> Async::Task<std::vector<std::uint8_t>> {
                // Waiting a frame makes each load finish asynchronously, so the sequence has to
                // await it.
                co_await Async::NextFrame();
                const auto it = m_files.find(location);
                if (it == m_files.end()) throw std::runtime_error("cannot load the text asset " + location);
                co_return it->second;
            });
    }
    // The main scene's composition: root with App and AssetsManager, a start-up screen, a camera.
    Startup::App* MakeScene() {
        Engine::GameObject::CreateUI("Canvas")->AddComponent<Engine::Canvas>();
        m_screen = Engine::GameObject::CreateUI("StartupScreen")->AddComponent<RecordingScreen>();
        Engine::GameObject::Create("StartupCamera")->AddComponent<Engine::Camera>();
        Engine::GameObject* root = Engine::GameObject::Create("Root");
        root->AddComponent<Common::Observable>();
        auto* app = root->AddComponent<Startup::App>();
        // The sequence starts with the first stepped frames and not while components are added, so
        // this flag and the URL below are set in time.
        App::Config()->isHotUpdate = false;  // the patch host runs offline and completes
        auto* assets = root->AddComponent<Core::AssetsManager>();
        // The path matches the "remote" folder that Serve fills under the server's root.
        assets->remoteBaseUrl = m_server->BaseUrl() + "/remote/";
        return app;
    }
    using App = Startup::App;
    // Steps frames of 0.05 s (with short real pauses for the HTTP worker) until done.
    bool StepUntil(const std::function<bool()>& done, double seconds = 20) {
        return Async::StepUntilRealtime(done, seconds, 0.05f);
    }
    std::unique_ptr<ContentServer::Server> m_server;
    // Points to a component of the scene, which the fixture does not own; it is null until
    // MakeScene runs.
    RecordingScreen* m_screen = nullptr;
    std::map<std::string, std::vector<std::uint8_t>> m_files;
};

TEST_F(StartupSequenceTest, ReachesTheEntryAtLeastOneSecondAfterProgressOne) {
    Serve(std::string(R"({"clientVersion":"1.0.0"})"), {});
    // Both settings are stored before the scene exists. The checks on SoundManager further down
    // then show that start-up applied them.
    App::SetBgMusicVolume(0.25f);
    App::SetIsMute(true);
    MakeScene();
    EXPECT_FALSE(Startup::StartupSequence::HandedOver());
    ASSERT_TRUE(StepUntil([&] { return Log().Contains("hotfix entry at"); }));
    EXPECT_TRUE(Startup::StartupSequence::HandedOver());
    const double progressOneAt = m_screen->progressOneAt;
    ASSERT_GE(progressOneAt, 0);
    // Fatal, because the next lines index the first two messages.
    ASSERT_GE(m_screen->messages.size(), 2u);
    EXPECT_EQ(m_screen->messages[0], "") << "App.Init clears the view first";
    EXPECT_EQ(m_screen->messages[1], "<init>");
    // Other messages may come in between, so this one is searched for anywhere, while the first
    // two and the last are tied to their positions.
    EXPECT_NE(std::find(m_screen->messages.begin(), m_screen->messages.end(), "正在加载..."),
              m_screen->messages.end());
    EXPECT_EQ(m_screen->messages.back(), "加载完成正在启动...");
    // The entry's own record of the game time.
    double entryAt = -1;
    // The prefix is 16 characters long, so "hotfix entry at 3.250" yields 3.25. Without a match
    // the time stays -1 and the comparison below fails.
    for (const auto& entry : Log().Entries())
        if (const auto at = entry.condition.find("hotfix entry at "); at != std::string::npos)
            entryAt = std::stod(entry.condition.substr(at + 16));
    // The script prints three decimals, which can round the time down by up to 0.0005 s; the
    // tolerance covers that.
    EXPECT_GE(entryAt - progressOneAt, 1.0 - 1e-3);
    EXPECT_FLOAT_EQ(Audio::SoundManager::backgroundVolume(), 0.25f);
    EXPECT_TRUE(Audio::SoundManager::allMuted());
    EXPECT_TRUE(Log().Contains("初始化成功QOVSDK"));
    EXPECT_TRUE(Core::SdkManager::Ins()->IsInitialised());
    // Four frames make 0.2 s, which is past the camera's 0.1 s delay.
    StepFrames(4, 0.05f);  // the start-up camera goes 0.1 s later
    EXPECT_EQ(Engine::GameObject::Find("StartupCamera"), nullptr);
    // Every step left its mark, in order; the hand-over wait was recorded; the stages were logged.
    std::vector<std::string> marks;
    marks.reserve(Core::StageClock::Marks().size());
    for (const auto& mark : Core::StageClock::Marks())
        marks.emplace_back(mark.name);
    namespace Mark = Core::LaunchMark;
    // Comparing the whole list catches a missing, repeated or extra mark as well as a wrong order.
    EXPECT_EQ(marks, (std::vector<std::string>{Mark::APP_INIT, Mark::CONTENT_BEGINS, Mark::REMOTE_JSON,
                                               Mark::CONTENT_CURRENT, Mark::ASSEMBLY_LOADED,
                                               Mark::SDK_STARTED, Mark::ENTRY_RETURNED}));
    const auto& waits = Core::StageClock::Waits();
    ASSERT_FALSE(waits.empty());
    EXPECT_STREQ(waits.back().name, Startup::StartupSequence::HAND_OVER_WAIT);
    // 1 s / 0.05 s is 20 frames. The upper bound allows one more, for a sum of frame times that
    // falls just short of 1 s.
    EXPECT_GE(waits.back().endFrame - waits.back().beginFrame, 20) << "1 s of 0.05 s frames";
    EXPECT_LE(waits.back().endFrame - waits.back().beginFrame, 21);
    EXPECT_TRUE(Log().Contains("launch stages (ms, fixed waits excluded): main scene, App.Init, settings "));
}

TEST_F(StartupSequenceTest, SkippedFixedWaitsHandOverInTheFrameAfterProgressOne) {
    // Set before the scene exists, so that it holds for the whole sequence.
    Core::FixedWaits::SetSkipped(true);
    Serve(std::string(R"({"clientVersion":"1.0.0"})"), {});
    MakeScene();
    ASSERT_TRUE(StepUntil([&] { return Log().Contains("hotfix entry at"); }));
    const auto& waits = Core::StageClock::Waits();
    ASSERT_FALSE(waits.empty());
    EXPECT_STREQ(waits.back().name, Startup::StartupSequence::HAND_OVER_WAIT);
    // A skipped wait is still recorded under its name, but spans at most one frame instead of
    // about 20.
    EXPECT_LE(waits.back().endFrame - waits.back().beginFrame, 1);
    EXPECT_EQ(m_screen->messages.back(), "加载完成正在启动...");
}

TEST_F(StartupSequenceTest, ARemoteConfigurationFailureStopsBeforeTheAssemblyAndTheSdk) {
    Serve(std::nullopt, {});
    MakeScene();
    std::vector<std::string> boxes;
    // Acts as the player and keeps a record: it notes the text of a showing box, then presses its
    // sure button. It has to run after every frame, or a box left open could hide a later one from
    // the count.
    const auto closeBoxes = [&] {
        if (!Core::HotUpdateMsgBoxPanel::IsShowing()) return;
        boxes.push_back(Core::HotUpdateMsgBoxPanel::Instance()->_txtContent->text);
        Core::HotUpdateMsgBoxPanel::Instance()->_btnSure->onClick.Invoke();
    };
    // The condition also closes boxes, since it is evaluated again and again while frames are
    // stepped.
    ASSERT_TRUE(StepUntil([&] {
        closeBoxes();
        return Log().Contains("Unobserved task failure");
    }));
    // The log line can come before the box, so stepping goes on. 30 frames are 1.5 s, longer than
    // the 1 s hand-over wait, so a sequence that wrongly carried on would have time to show it.
    for (int i = 0; i < 30; ++i) {
        StepFrames(1, 0.05f);
        closeBoxes();
    }
    // One box, the start-up failure box; the log names the HTTP status.
    EXPECT_EQ(boxes, std::vector<std::string>{Startup::StartupSequence::FAILED_TEXT});
    EXPECT_TRUE(Log().Contains("remote JSON request failed: HTTP/1.1 404"))
        << "the request's error ends the sequence";
    // Together with the next two checks this shows that neither the assembly, the SDK nor the
    // entry was reached after the failed request.
    EXPECT_FALSE(ScriptRuntimeManager::IsLoaded());
    EXPECT_FALSE(Log().Contains("初始化成功QOVSDK"));
    EXPECT_FALSE(Log().Contains("hotfix entry at"));
    EXPECT_TRUE(Engine::Application::isQuitRequested());  // closing the failure box quits
}

TEST_F(StartupSequenceTest, AFailedStepShowsTheFailureBoxAndQuitsWhenItCloses) {
    Serve(std::string(R"({"clientVersion":"1.0.0"})"), {});
    // The erase has to follow Serve, which fills the map.
    m_files.erase(ScriptRuntimeManager::PDB_PATH);  // a text asset that cannot load fails LoadDll
    MakeScene();
    ASSERT_TRUE(StepUntil([&] { return Core::HotUpdateMsgBoxPanel::IsShowing(); }));
    EXPECT_TRUE(Log().Contains("Unobserved task failure"));
    auto* box = Core::HotUpdateMsgBoxPanel::Instance();
    EXPECT_EQ(box->_txtContent->text, Startup::StartupSequence::FAILED_TEXT);
    // Showing the box must not quit by itself; the request appears only after the button is
    // pressed below.
    EXPECT_FALSE(Engine::Application::isQuitRequested());
    box->_btnSure->onClick.Invoke();
    EXPECT_TRUE(Engine::Application::isQuitRequested());
    EXPECT_FALSE(Log().Contains("hotfix entry at"));
    EXPECT_FALSE(Startup::StartupSequence::HandedOver());
}

TEST_F(StartupSequenceTest, TheFailureBoxsCancelButtonQuitsToo) {
    Serve(std::string(R"({"clientVersion":"1.0.0"})"), {});
    // The same failure as in the test above, so that only the button differs.
    m_files.erase(ScriptRuntimeManager::PDB_PATH);
    MakeScene();
    ASSERT_TRUE(StepUntil([&] { return Core::HotUpdateMsgBoxPanel::IsShowing(); }));
    Core::HotUpdateMsgBoxPanel::Instance()->_btnCancel->onClick.Invoke();
    EXPECT_TRUE(Engine::Application::isQuitRequested()) << "closing the box either way ends the application";
}

TEST_F(StartupSequenceTest, AnAssemblyThatDoesNotLoadStillReachesTheEntryStep) {
    // Three bytes that are no assembly. Being non-empty, they replace the built one in Serve.
    Serve(std::string(R"({"clientVersion":"1.0.0"})"), {'n', 'o', 't'});
    MakeScene();
    // Waits for progress 1 and not for the entry's log line, which a failed assembly cannot write.
    ASSERT_TRUE(StepUntil([&] { return m_screen->progressOneAt >= 0; }));
    // 30 frames are 1.5 s, enough to pass the 1 s hand-over wait and run the entry step.
    StepFrames(30, 0.05f);
    EXPECT_TRUE(Log().Contains(ScriptRuntimeManager::LOAD_FAILED));
    EXPECT_TRUE(Log().Contains("初始化成功QOVSDK"));
    // Bytes that do not load are logged and the sequence goes on, whereas an asset that is missing
    // throws and ends it.
    EXPECT_FALSE(Log().Contains("Unobserved task failure"));
}

TEST_F(StartupSequenceTest, TheShippedScenesStartTheSequenceOnce) {
    // Main holds the root that starts itself; Startup holds the flow, not the older logo starter.
    for (const char* scene : {"Main", "Startup"}) {
        const auto document = Engine::Resources::LoadJson(std::string("Scenes/") + scene);
        ASSERT_TRUE(document) << scene;
        // The search includes the quotes, so it matches only a complete JSON string and not a
        // longer name containing it.
        EXPECT_EQ(document->dump().find("\"BeginLogos\""), std::string::npos) << scene;
    }
    int runs = 0;
    // Replaces the sequence installed in SetUp with a counter, so this test needs no server. The
    // counter is a local captured by reference, and SetUp installs the real sequence again for the
    // next test.
    App::SetStartupSequence([&runs](App&) { ++runs; });
    // 1 is the value stored once the player has agreed, so the startup scene goes on without a
    // click.
    Engine::PlayerPrefs::SetInt("PRIVACY_STATE_KEY", 1);
    ASSERT_TRUE(Engine::SceneManager::LoadScene("Startup"));
    // 120 frames are 6 s of game time, which has to cover both logos and the scene change.
    StepFrames(120, 0.05f);  // logos, then the main scene
    EXPECT_EQ(Engine::SceneManager::GetActiveScene().name, "Main");
    // Two logos: three waits for the first, two for the last; then the startup scene's mark.
    int logoWaits = 0;
    // Counts only waits whose end is not negative. With the logos' three and two waits, the sum is
    // 5.
    for (const auto& wait : Core::StageClock::Waits())
        logoWaits += wait.end >= 0 ? 1 : 0;
    EXPECT_EQ(logoWaits, 5);
    EXPECT_TRUE(Core::StageClock::MarkTime(Core::LaunchMark::STARTUP_SCENE_DONE).has_value());
    // Ten more frames give a second start the chance to happen before the count is checked.
    StepFrames(10, 0.05f);
    EXPECT_EQ(runs, 1);
}

}  // namespace
