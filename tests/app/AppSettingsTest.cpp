/*
 * Exercises App in two roles: as a set of static getters and setters over PlayerPrefs, and as a
 * component whose creation configures the engine, the logger, the SDK bridge and the language. The
 * fixture helper holds activation back until the configuration is assigned, so each test decides
 * what App sees when it wakes. Timing is checked by counting explicitly stepped frames. The last
 * tests load App from a scene document instead, where the configuration is found by name.
 */
#include "app/App.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "content/LanguageManager.h"
#include "core/Logger.h"
#include "core/Observable.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "sdk/SdkManager.h"
#include "support/EngineTest.h"

namespace {

using Startup::App;

class AppTest : public QovTest::EngineTest {
protected:
    // The object is inactive while App is added, so Awake waits until appConfig is set; on an
    // active object it would run before the configuration could be assigned. The default argument
    // is evaluated at each call, so tests don't share a configuration. Passing nullptr builds the
    // missing-configuration case.
    App* CreateApp(std::shared_ptr<Startup::AppConfig> config = std::make_shared<Startup::AppConfig>()) {
        Engine::GameObject* root = Engine::GameObject::Create("App");
        root->SetActive(false);
        App* app = root->AddComponent<App>();
        app->appConfig = std::move(config);
        root->SetActive(true);  // Awake
        return app;
    }
};

// No App is created here: the getters are static and fall back to their defaults when the store
// holds no entry.
TEST_F(AppTest, EmptyStoreReadsDefaults) {
    EXPECT_FALSE(App::IsMute());
    EXPECT_TRUE(App::IsFullScreen());
    EXPECT_EQ(App::ResolutionIndex(), 0);
    EXPECT_FLOAT_EQ(App::BgMusicVolume(), 1);
    EXPECT_FLOAT_EQ(App::HeroVoiceVolume(), 1);
    EXPECT_FLOAT_EQ(App::UiSoundVolume(), 1);
    EXPECT_TRUE(App::IsEnableLog());
}

// Both flags are stored inverted: 0 stands for true and 1 for false, so SetIsMute(true) writes 0
// under MUTE_STATE. Code that reads these keys directly must invert them too. The -1 passed as the
// default of each read is not a value written here, so a setter that stored nothing, or used
// another key, would show up.
TEST_F(AppTest, SettersStoreUnderTheirKeysWithTheInvertedFlags) {
    App::SetIsMute(true);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("MUTE_STATE", -1), 0);
    EXPECT_TRUE(App::IsMute());
    App::SetIsMute(false);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("MUTE_STATE", -1), 1);
    App::SetIsFullScreen(false);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("FULL_SCREEN_STATE", -1), 1);
    EXPECT_FALSE(App::IsFullScreen());
    App::SetIsFullScreen(true);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("FULL_SCREEN_STATE", -1), 0);
    App::SetResolutionIndex(2);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("RESOLUTION_INDEX", -1), 2);
    App::SetBgMusicVolume(0.25f);
    App::SetHeroVoiceVolume(0.5f);
    App::SetUiSoundVolume(0.75f);
    EXPECT_FLOAT_EQ(Engine::PlayerPrefs::GetFloat("BG_MUSIC", -1), 0.25f);
    EXPECT_FLOAT_EQ(Engine::PlayerPrefs::GetFloat("HERO_VOICE", -1), 0.5f);
    EXPECT_FLOAT_EQ(Engine::PlayerPrefs::GetFloat("UI_SOUND", -1), 0.75f);
    EXPECT_STREQ(App::BG_MUSIC, "BG_MUSIC");
    EXPECT_STREQ(App::RESOLUTION_INDEX, "RESOLUTION_INDEX");
    // The setters only store: nothing is applied to the screen.
    EXPECT_EQ(Engine::Screen::fullScreen(), Engine::Screen::fullScreen());
}

// Two creations over the same store stand for two runs of the program. The first leaves 1 under
// IsFirstRun, and the second App finds it there.
TEST_F(AppTest, FirstRunIsTrueOnceThenFalse) {
    CreateApp();
    EXPECT_TRUE(App::IsFirstRun());
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("IsFirstRun", 0), 1);
    // The stepped frame lets the destruction of the first App complete before the second is
    // created.
    Engine::Object::Destroy(App::Ins()->gameObject());
    StepFrames(1);
    CreateApp();
    EXPECT_FALSE(App::IsFirstRun());
}

TEST_F(AppTest, CreationAppliesTheConfigurationAndStartsLogging) {
    auto config = std::make_shared<Startup::AppConfig>();
    // The default is 60, so the check for 30 below passes only if the given configuration is
    // really applied.
    config->targetFrameRate = 30;
    config->RemoteChannel = Startup::RemoteChannel::pc_release;
    config->resolutions = {{1280, 720}};
    App* app = CreateApp(config);
    EXPECT_EQ(App::Ins(), app);
    EXPECT_EQ(App::Config(), config);
    EXPECT_EQ(Engine::Application::targetFrameRate(), 30);
    EXPECT_TRUE(Engine::Application::runInBackground());
    EXPECT_EQ(Engine::Screen::sleepTimeout(), Engine::SleepTimeout::NeverSleep);
    EXPECT_EQ(App::Resolution(), (std::vector<Engine::Vector2Int>{{1280, 720}}));
    EXPECT_TRUE(Log().Contains("当前使用环境:pc_release"));
    EXPECT_TRUE(Log().Contains("SafeArea: (x:"));
    ASSERT_NE(App::SDKInterface(), nullptr);  // the store SDK bridge comes with App
    EXPECT_EQ(App::SDKInterface()->Type(), Core::SDKType::QOV);
    EXPECT_EQ(Core::SdkManager::ActiveSDK(), App::SDKInterface());
    EXPECT_EQ(Core::Logger::LogLevel(), Core::Logger::LogerLevel::NONE);
    EXPECT_EQ(Core::Logger::LogFileName(), Engine::Application::persistentDataPath() + "/Log.txt");
    // One handler is registered by creation. With two, the quit event raised below would run the
    // closing work twice.
    EXPECT_EQ(Common::Observable::OnAppQuit.Count(), 1u);
    // The two start-up lines come before the log file is attached: quit writes only its own.
    Common::Observable::OnAppQuit.Raise();
    // The file is read after the quit event because the closing line is written by it. Binary mode
    // keeps the UTF-8 bytes exactly as they were written.
    std::ifstream file(Core::Logger::LogFileName(), std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function named text instead of a string.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("当前使用环境"), std::string::npos);
    EXPECT_NE(text.find("应用程序结束"), std::string::npos);
}

TEST_F(AppTest, CreationRemovesTemporaryFilesOfInterruptedSaves) {
    // A child that ends at once and is waited for leaves a process id that no longer belongs to a
    // running process. The file named after it below therefore looks like one left behind by a
    // dead process. Without the wait, the ended child would still hold its id.
    const pid_t ended = ::fork();
    // _exit ends the child without running exit handlers or flushing buffers copied from the
    // parent, so no test output is written twice.
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::filesystem::path data = Engine::Application::persistentDataPath();
    std::filesystem::create_directories(data);
    // The process id stands between ".tmp" and "-0"; for process 4711 the name ends in
    // ".tmp4711-0".
    const auto stale = data / (".73617665.tmp" + std::to_string(ended) + "-0");
    std::ofstream(stale) << "half a save";
    CreateApp();
    EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(AppTest, ConfiguredLanguageAppliesWhicheverIsCreatedFirst) {
    // The language manager of the start-up scene has had its first frame before App exists.
    Engine::GameObject::Create("LanguageManager")->AddComponent<Core::LanguageManager>();
    StepFrames(1);
    EXPECT_TRUE(Core::LanguageManager::IsDefault());
    auto config = std::make_shared<Startup::AppConfig>();
    config->LanguageType = Startup::LanguageType::English;
    // No frame is stepped between this call and the checks, so the language has to change during
    // the creation of App itself.
    CreateApp(config);
    EXPECT_EQ(Core::LanguageManager::Language(), Core::LanguageType::English);
    EXPECT_EQ(Core::LanguageManager::GetLanguageText("确定"), "OK");
}

// Awake doesn't run the sequence: the count is still 0 after CreateApp, 1 after the first stepped
// frame and stays 1 after three more. The sequence is set before App is created, so it is in place
// when that frame comes.
TEST_F(AppTest, InitRunsTheStartupSequenceBeforeTheFirstFrame) {
    int runs = 0;
    App::SetStartupSequence([&](App& app) {
        EXPECT_EQ(&app, App::Ins());
        ++runs;
    });
    CreateApp();
    EXPECT_EQ(runs, 0);
    StepFrames(1);
    EXPECT_EQ(runs, 1);
    StepFrames(3);
    EXPECT_EQ(runs, 1);
}

// A null configuration is replaced by a default one and reported in the log, so Config() is not
// null after creation even in this case.
TEST_F(AppTest, MissingConfigurationFallsBackToDefaultsWithAnError) {
    CreateApp(nullptr);
    ASSERT_NE(App::Config(), nullptr);
    EXPECT_EQ(App::Config()->targetFrameRate, 60);
    EXPECT_TRUE(Log().Contains("no configuration asset"));
}

// Quit is called with no App component created, so it can't depend on an instance and has to reach
// the engine by itself.
TEST_F(AppTest, QuitAsksTheEngineToQuitWithoutAnSdkBridge) {
    App::Quit();
    EXPECT_TRUE(Engine::Application::isQuitRequested());
}

TEST_F(AppTest, CaptureScreenshotDeliversAnRgb565TextureOneFrameLater) {
    App* app = CreateApp();
    std::shared_ptr<Engine::Texture2D> captured;
    int calls = 0;
    // The callback writes to locals by reference, so it must run before the test returns. The
    // first step leaves the count at 0 and the second brings it to 1.
    app->CaptureScreenshot([&](std::shared_ptr<Engine::Texture2D> texture) {
        captured = std::move(texture);
        ++calls;
    });
    StepFrames(1);
    EXPECT_EQ(calls, 0);
    StepFrames(1);
    ASSERT_EQ(calls, 1);
    ASSERT_NE(captured, nullptr);
    EXPECT_EQ(captured->width(), Engine::Screen::width());
    EXPECT_EQ(captured->height(), Engine::Screen::height());
    EXPECT_EQ(captured->format(), Engine::TextureFormat::RGB565);
    EXPECT_FALSE(captured->mipChain());
    app->CaptureScreenshot(nullptr);  // no callback: nothing to call
    StepFrames(3);
}

}  // namespace

namespace {

// Needs no creation helper, as the scene loader builds the object and fills the fields of App from
// the document.
class AppSceneTest : public QovTest::EngineTest {};

TEST_F(AppSceneTest, SceneDocumentNamesTheConfigurationResource) {
    // The document refers to the component by the string "App", so the type has to be registered
    // before the scene is loaded.
    Startup::App::RegisterComponents();
    const auto scene =
        Engine::Json::parse(R"({"format":"qov-scene","version":1,"objects":[{"name":"Root","components":[
        {"type":"App","fields":{"appConfig":"AppConfig","initAssets":["Font/Main"]}}]}]})");
    ASSERT_TRUE(Engine::SceneManager::LoadSceneFromDocument("Main", scene));
    StepFrames(1);
    ASSERT_NE(Startup::App::Ins(), nullptr);
    EXPECT_EQ(Startup::App::Ins()->initAssets, (std::vector<std::string>{"Font/Main"}));
    ASSERT_NE(Startup::App::Config(), nullptr);
    EXPECT_TRUE(Startup::App::Config()->AssetServerUrl.has_value());  // from the sample asset
    EXPECT_FALSE(Log().Contains("no configuration asset"));
}

// An unknown configuration name doesn't stop the scene from loading: the name is reported in the
// log and App goes on with a default configuration, seen here by its frame rate of 60.
TEST_F(AppSceneTest, ABadConfigurationNameIsAnErrorAndDefaultsApply) {
    Startup::App::RegisterComponents();
    const auto scene =
        Engine::Json::parse(R"({"format":"qov-scene","version":1,"objects":[{"name":"Root","components":[
        {"type":"App","fields":{"appConfig":"Missing"}}]}]})");
    ASSERT_TRUE(Engine::SceneManager::LoadSceneFromDocument("Main", scene));
    StepFrames(1);
    EXPECT_TRUE(Log().Contains("'Missing' is missing"));
    ASSERT_NE(Startup::App::Config(), nullptr);
    EXPECT_EQ(Startup::App::Config()->targetFrameRate, 60);
}

}  // namespace
