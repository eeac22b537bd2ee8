/*
 * Brings the application up from its scene object and keeps the start-up results and player
 * settings that the static accessors hand out. Deserialize fills the instance fields, Awake puts
 * the configuration into the one AppState and starts the logger, and Start runs Init, which finds
 * the start-up screen and hands control to the stored sequence. Until Awake has run, Ins and
 * Config give null and Resolution is empty. Settings go straight to PlayerPrefs and are not held
 * in AppState.
 */
#include "app/App.h"

#include "app/BeginLogos.h"
#include "app/DevicePerformanceUtil.h"
#include "app/HyperlinkText.h"
#include "app/PrivacyView.h"
#include "app/SplashView.h"
#include "app/StartupLife.h"
#include "app/StartupScreen.h"
#include "content/FileHelper.h"
#include "content/LanguageManager.h"
#include "core/Logger.h"
#include "core/Observable.h"
#include "engine/Application.h"
#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/PlayerPrefs.h"
#include "engine/Routine.h"
#include "engine/Screen.h"
#include "engine/ServiceState.h"
#include "sdk/GCouldLoginView.h"
#include "sdk/PlatformHelper.h"
#include "sdk/QOVSDK.h"
#include "sdk/SdkManager.h"

namespace Startup {
namespace {

// The store SDK bridge of the run, made with App's state; SdkManager routes through it.
std::shared_ptr<Core::ISDKInterface> MakeSdk() {
    auto sdk = std::make_shared<Core::QOVSDK>();
    Core::SdkManager::SetActiveSDK(sdk);
    return sdk;
}

// Constructing this state runs MakeSdk through the member initializer, so SdkManager gets its
// active SDK when the state is first built, before Awake has filled the other fields.
struct AppState {
    Engine::Ref<App> ins;
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<Core::ISDKInterface> sdkInterface = MakeSdk();
    bool isFirstRun = false;
    std::vector<Engine::Vector2Int> resolution;
    bool isLowDevice = false;
    App::StartupSequence startupSequence;
    Common::HookHandle loggerQuitHook = 0;
};

Engine::ServiceState<AppState> s_state;

// clang 14 cannot emit this coroutine with fuzzing coverage and ASan together ("cannot represent
// a difference across sections"); the fuzz build leaves it uninstrumented.
#if defined(__clang__)
#define QOV_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define QOV_NO_COVERAGE
#endif

// onCompleted is taken by value so that it lives in the coroutine frame across both waits; a
// reference would dangle once CaptureScreenshot had returned.
QOV_NO_COVERAGE Engine::Routine ScreenShoot(
    std::function<void(std::shared_ptr<Engine::Texture2D>)> onCompleted) {
    co_yield Engine::WaitForEndOfFrame{};
    const int width = Engine::Screen::width();
    const int height = Engine::Screen::height();
    auto texture = std::make_shared<Engine::Texture2D>(width, height, Engine::TextureFormat::RGB565, false);
    texture->ReadPixels(Engine::Rect{0, 0, static_cast<float>(width), static_cast<float>(height)}, 0, 0);
    texture->Apply();
    co_yield Engine::WaitForEndOfFrame{};
    if (onCompleted) onCompleted(texture);
}

}  // namespace

App* App::Ins() {
    return s_state.Get().ins.Get();
}
std::shared_ptr<AppConfig> App::Config() {
    return s_state.Get().config;
}
Core::ISDKInterface* App::SDKInterface() {
    return s_state.Get().sdkInterface.get();
}
bool App::IsFirstRun() {
    return s_state.Get().isFirstRun;
}
const std::vector<Engine::Vector2Int>& App::Resolution() {
    return s_state.Get().resolution;
}
bool App::IsLowDevice() {
    return s_state.Get().isLowDevice;
}
bool App::IsApple() {
    return Engine::Application::platform() == Engine::RuntimePlatform::IPhonePlayer;
}

float App::BgMusicVolume() {
    return Engine::PlayerPrefs::GetFloat(BG_MUSIC, 1);
}
void App::SetBgMusicVolume(float value) {
    Engine::PlayerPrefs::SetFloat(BG_MUSIC, value);
}
float App::HeroVoiceVolume() {
    return Engine::PlayerPrefs::GetFloat(HERO_VOICE, 1);
}
void App::SetHeroVoiceVolume(float value) {
    Engine::PlayerPrefs::SetFloat(HERO_VOICE, value);
}
float App::UiSoundVolume() {
    return Engine::PlayerPrefs::GetFloat(UI_SOUND, 1);
}
void App::SetUiSoundVolume(float value) {
    Engine::PlayerPrefs::SetFloat(UI_SOUND, value);
}
// Mute and full screen are stored inverted: 0 means on.
bool App::IsMute() {
    return Engine::PlayerPrefs::GetInt(MUTE_STATE, 1) == 0;
}
void App::SetIsMute(bool value) {
    Engine::PlayerPrefs::SetInt(MUTE_STATE, value ? 0 : 1);
}
bool App::IsFullScreen() {
    return Engine::PlayerPrefs::GetInt(FULL_SCREEN_STATE, 0) == 0;
}
void App::SetIsFullScreen(bool value) {
    Engine::PlayerPrefs::SetInt(FULL_SCREEN_STATE, value ? 0 : 1);
}
int App::ResolutionIndex() {
    return Engine::PlayerPrefs::GetInt(RESOLUTION_INDEX, 0);
}
void App::SetResolutionIndex(int value) {
    Engine::PlayerPrefs::SetInt(RESOLUTION_INDEX, value);
}

// Only stores the function; Init reads it, so it has to be set before Start to take part in the
// normal start-up.
void App::SetStartupSequence(StartupSequence sequence) {
    s_state.Get().startupSequence = std::move(sequence);
}

// Bad fields are logged and loading goes on. If appConfig cannot be loaded the member keeps its
// former value, and when that is null InitAppConfig falls back to the defaults.
void App::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    if (!fields.is_object()) return;
    if (const auto it = fields.find("appConfig"); it != fields.end() && !it->is_null()) {
        std::string error;
        if (!it->is_string()) {
            Engine::Debug::LogError("App: field 'appConfig' must name a configuration resource");
        } else if (auto config = AppConfig::Load(it->get<std::string>(), &error)) {
            appConfig = std::move(config);
        } else {
            Engine::Debug::LogError(error);
        }
    }
    // Unlike appConfig, a null here counts as an error. A present field replaces the former list
    // even when it is invalid, and string entries survive beside bad ones: ["a", 5, "b"] gives a
    // and b and one logged error.
    if (const auto it = fields.find("initAssets"); it != fields.end()) {
        initAssets.clear();
        bool valid = it->is_array();
        if (valid) {
            for (const auto& entry : *it) {
                if (entry.is_string())
                    initAssets.push_back(entry.get<std::string>());
                else
                    valid = false;
            }
        }
        if (!valid) Engine::Debug::LogError("App: field 'initAssets' must be an array of asset paths");
    }
}

void App::Awake() {
    s_state.Get().ins = Engine::Ref<App>(this);
    InitAppConfig();
    InitLogger();
    // Saves that a kill interrupted may have left their temporary files behind.
    Core::FileHelper::RemoveStaleTemporaryFiles(Engine::Application::persistentDataPath());
}

void App::InitAppConfig() {
    AppState& state = s_state.Get();
    if (!appConfig) {
        Engine::Debug::LogError("App: no configuration asset is set; using the built-in defaults");
        // state.config is dereferenced below and handed out by Config, so it must not stay null.
        appConfig = std::make_shared<AppConfig>();
    }
    state.config = appConfig;
    Engine::Application::SetRunInBackground(true);
    Engine::Screen::SetSleepTimeout(Engine::SleepTimeout::NeverSleep);
    Engine::Application::SetTargetFrameRate(state.config->targetFrameRate);
    Engine::Debug::Log("当前使用环境:" + std::string(ToString(state.config->RemoteChannel)));

    // A missing or 0 entry means first run. The entry is read before 1 is written and the answer
    // is kept in the state, because the store says otherwise from here on; running this method
    // twice in one run would turn isFirstRun false.
    state.isFirstRun = Engine::PlayerPrefs::GetInt(IS_FIRST_RUN, 0) == 0;
    Engine::PlayerPrefs::SetInt(IS_FIRST_RUN, 1);
    Engine::Debug::Log("SafeArea: " + Helper::PlatformHelper::SafeArea().ToString());

    state.resolution = state.config->resolutions;
    state.isLowDevice = DevicePerformanceUtil::GetDeviceLevel() == DeviceLevel::Low;
    // The text language in force comes from the configuration (read before the first frame of
    // the language manager).
    Core::LanguageManager::SetConfiguredLanguage(
        static_cast<Core::LanguageType>(static_cast<std::int32_t>(state.config->LanguageType)));
}

void App::InitLogger() {
    Core::Logger::Init(Engine::Application::persistentDataPath());
    AppState& state = s_state.Get();
    // The handle in the shared state marks the hook as added, so a second App waking does not add
    // the logger's quit handler again.
    if (!state.loggerQuitHook)
        state.loggerQuitHook = Common::Observable::OnAppQuit.Add(&Core::Logger::OnApplicationQuit);
}

void App::Start() {
    Init();
}

void App::Init() {
    // Cleared first so that a repeated Init that finds no screen does not keep a pointer to an
    // earlier one.
    _startupScreen = nullptr;
    // Behaviours are tested one by one with dynamic_cast and the first match wins, so with two
    // screens the choice depends on the order FindObjectsOfType returns.
    for (Engine::Behaviour* behaviour : Engine::Object::FindObjectsOfType<Engine::Behaviour>()) {
        if (auto* screen = dynamic_cast<IStartupScreen*>(behaviour)) {
            _startupScreen = screen;
            break;
        }
    }
    // The view starts blank and empty, whatever it held before.
    if (_startupScreen) {
        _startupScreen->OnMessage("");
        _startupScreen->SetProgress(0);
    }
    // Calling an empty function would throw std::bad_function_call, hence the test. The stored
    // function runs in place through a reference, so a sequence must not call SetStartupSequence
    // while it is running.
    if (const auto& sequence = s_state.Get().startupSequence) sequence(*this);
}

void App::CaptureScreenshot(std::function<void(std::shared_ptr<Engine::Texture2D>)> onCompleted) {
    StartCoroutine(ScreenShoot(std::move(onCompleted)));
}

void App::Quit() {
    if (Core::ISDKInterface* sdk = SDKInterface()) sdk->OnAppQuit();
    Engine::Application::Quit();
}

void App::OnApplicationPause(bool pauseStatus) {
    if (Core::ISDKInterface* sdk = SDKInterface()) sdk->OnAppPause(pauseStatus);
}

// Each string is the name a type is registered under, so it must stay as scene documents spell it
// even if the class is renamed.
void App::RegisterComponents() {
    Engine::ComponentRegistry::Register<App>("App");
    Engine::ComponentRegistry::Register<StartupScreen>("StartupScreen");
    Engine::ComponentRegistry::Register<StartupLife>("StartupLife");
    Engine::ComponentRegistry::Register<PrivacyView>("PrivacyView");
    Engine::ComponentRegistry::Register<SplashView>("SplashView");
    Engine::ComponentRegistry::Register<HyperlinkText>("HyperlinkText");
    Engine::ComponentRegistry::Register<BeginLogos>("BeginLogos");
    Engine::ComponentRegistry::Register<Core::GCouldLoginView>("GCouldLoginView");
    Engine::ComponentRegistry::Register<Core::SdkManager>("SdkManager");
}

}  // namespace Startup
