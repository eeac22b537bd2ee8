#pragma once
// StartupSequence: the application's main line from launch to the hot-fix entry.
//
//   Startup::StartupSequence::Install();   // once, before the main scene loads: App::Init runs it
//
// Run(app), an Async::Task on the main thread, does in order: restore settings (resolutions,
// full screen, the stored volumes and mute flag into SoundManager), keep the root object
// across scene changes, create the start-up animation object, show "正在加载...", bring the
// content up to date (AssetsManager::Initialise on the root object), load the hot-fix
// assembly, start loading the configured font assets (not awaited), initialise the store SDK
// and SdkManager, show progress 1 and "加载完成正在启动...", wait 1000 ms of game time,
// remove the start-up camera 0.1 s later, and call "Hotfix.Global"."Startup".
//
// A failed step ends the sequence: the failure is logged as an unobserved task failure, then
// the player sees the box with FAILED_TEXT (localised) and the application quits when it
// closes (unless a step already asked to quit, as the asset manager does after its own box).
// A failed assembly load is logged by the script host and the sequence goes on.
//
// Each step leaves a mark on Core::StageClock (the waits are recorded as waits); once the entry
// has run, the stage times (LaunchTrace) are written to the log at INFO level.
#include "async/Task.h"
#include "engine/Object.h"

namespace Startup {

class App;

class StartupSequence {
public:
    static constexpr const char* LOADING_TEXT = "正在加载...";
    static constexpr const char* LAUNCHING_TEXT = "加载完成正在启动...";
    static constexpr const char* FAILED_TEXT = "启动失败，请检查网络后重新打开游戏";
    static constexpr float HAND_OVER_DELAY = 1.0f;  // seconds of game time after progress 1
    static constexpr float CAMERA_CLEAR_DELAY = 0.1f;
    static constexpr const char* HAND_OVER_WAIT = "hand-over wait";  // its name on the stage clock

    // Makes App::Init run the sequence (and report its failure as above).
    static void Install();
    static Async::Task<void> Run(Engine::Ref<App> app);
    static void InitSettings(App& app);
    static void ClearUp();
    // Whether a run of the sequence has called "Hotfix.Global"."Startup" (launchers tell a
    // start-up failure from the game's own quit by it; reset with the engine).
    static bool HandedOver();
};

}  // namespace Startup
