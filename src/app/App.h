#pragma once
// App: the application's root behaviour and the player's stored settings.
//
// Set-up: the main scene's root object carries App with its "appConfig" field (the name of the
// configuration resource, "AppConfig" by default) and "initAssets". When the behaviour is
// created (Awake) it stores itself as Ins, applies the configuration (run in background, never
// sleep, target frame rate), logs the server environment, reads and marks the first run,
// logs the safe area, classifies the device, then starts Logger on the persistent data folder
// and adds Logger::OnApplicationQuit to Observable::OnAppQuit. Before its first frame (Start)
// it calls Init, which runs the start-up sequence hook (SetStartupSequence) when one is set.
//
// Settings: static properties over the preference store (keys below); the setters only store
// the value, they do not apply it. With an empty store: not muted, full screen, resolution
// index 0, every volume 1.
//
// SDK: the store SDK bridge (Core::QOVSDK) is made when App is first used and kept for the run.
// Main thread only. Static state lives in one engine service state.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppConfig.h"
#include "app/IStartupScreen.h"
#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Texture2D.h"
#include "sdk/ISDKInterface.h"

namespace Startup {

class App : public Engine::Behaviour {
public:
    static constexpr const char* IS_FIRST_RUN = "IsFirstRun";
    static constexpr const char* BG_MUSIC = "BG_MUSIC";
    static constexpr const char* HERO_VOICE = "HERO_VOICE";
    static constexpr const char* UI_SOUND = "UI_SOUND";
    static constexpr const char* MUTE_STATE = "MUTE_STATE";
    static constexpr const char* FULL_SCREEN_STATE = "FULL_SCREEN_STATE";
    static constexpr const char* RESOLUTION_INDEX = "RESOLUTION_INDEX";

    // Instance fields, set on the scene object.
    std::shared_ptr<AppConfig> appConfig;
    std::vector<std::string> initAssets;
    IStartupScreen* _startupScreen = nullptr;  // found at Init

    // Start-up state.
    static App* Ins();
    static std::shared_ptr<AppConfig> Config();
    static Core::ISDKInterface* SDKInterface();
    static bool IsFirstRun();
    static const std::vector<Engine::Vector2Int>& Resolution();
    static bool IsLowDevice();
    static bool IsEnableLog() { return true; }
    static bool IsApple();

    // Stored settings.
    static float BgMusicVolume();
    static void SetBgMusicVolume(float value);
    static float HeroVoiceVolume();
    static void SetHeroVoiceVolume(float value);
    static float UiSoundVolume();
    static void SetUiSoundVolume(float value);
    static bool IsMute();
    static void SetIsMute(bool value);
    static bool IsFullScreen();
    static void SetIsFullScreen(bool value);
    static int ResolutionIndex();
    static void SetResolutionIndex(int value);

    // The start-up sequence run by Init; filled in by the start-up layer.
    using StartupSequence = std::function<void(App& app)>;
    static void SetStartupSequence(StartupSequence sequence);

    void Init();
    // Captures the screen into a new RGB 5-6-5 texture at the end of the frame and passes it to
    // onCompleted one frame later (nothing is called when onCompleted is empty).
    void CaptureScreenshot(std::function<void(std::shared_ptr<Engine::Texture2D>)> onCompleted);
    static void Quit();

    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;
    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool pauseStatus) override;

    static void RegisterComponents();  // "App" and "StartupScreen" for scene documents

private:
    void InitAppConfig();
    void InitLogger();
};

}  // namespace Startup
