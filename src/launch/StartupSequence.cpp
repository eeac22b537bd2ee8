/*
 * Drives the launch as one coroutine that App starts through the hook set by Install. Run suspends
 * at the skeleton, the content update, the assembly load and the hand-over pause, and marks the
 * stage clock between steps so that LaunchTrace can report the times at the end. An exception in a
 * step faults the task, and the completion callback passes it to OnSequenceEnded. The handed-over
 * flag is the only state that outlives a run.
 */
#include "launch/StartupSequence.h"

#include <stdexcept>

#include "app/App.h"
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
#include "engine/Screen.h"
#include "engine/ServiceState.h"
#include "engine/ui/Camera.h"
#include "launch/LaunchTrace.h"
#include "packages/loading/Assets.h"
#include "patchhost/HotUpdateMsgBoxPanel.h"
#include "sdk/SdkManager.h"
#include "ui/UIHelper.h"
#include "util/StringHelper.h"

namespace Startup {
namespace {

struct SequenceState {
    bool handedOver = false;
};
Engine::ServiceState<SequenceState> s_state;

// Reports the sequence's failure the way an unobserved task failure is reported, then tells
// the player and quits when the box closes.
void OnSequenceEnded(const Async::Task<void>& sequence) {
    if (!sequence.IsFaulted()) return;
    Async::Detail::ReportUnobserved(sequence.Exception());
    // Tested after the report, so the failure is still logged when the box is skipped.
    if (Engine::Application::isQuitRequested()) return;
    Core::HotUpdateMsgBoxPanel* box = Core::HotUpdateMsgBoxPanel::Instance();
    // Without a box the player has nothing to close, so the application quits at once.
    if (!box) {
        App::Quit();
        return;
    }
    // Either button closes the box, and closing it ends the application.
    box->Show(
        Core::StringHelper::ToLanguage(StartupSequence::FAILED_TEXT), [] { App::Quit(); },
        [] { App::Quit(); });
}

}  // namespace

void StartupSequence::Install() {
    App::SetStartupSequence([](App& app) {
        Core::StageClock::Mark(Core::LaunchMark::APP_INIT);
        Async::Task<void> sequence = Run(Engine::Ref<App>(&app));
        // The callback keeps its own copy of the task, since it has to read the outcome after this
        // function has returned.
        sequence.OnCompleted([sequence] { OnSequenceEnded(sequence); });
    });
}

bool StartupSequence::HandedOver() {
    return s_state.Get().handedOver;
}

void StartupSequence::InitSettings(App&) {
    // App::Resolution already holds Config.resolutions (copied when the configuration applied).
    Engine::Screen::SetFullScreen(true);
    Audio::SoundManager::SetBackgroundVolume(App::BgMusicVolume());
    Audio::SoundManager::SetVoiceVolume(App::HeroVoiceVolume());
    Audio::SoundManager::SetEffectsVolume(App::UiSoundVolume());
    Audio::SoundManager::SetAllMuted(App::IsMute());
}

void StartupSequence::ClearUp() {
    Engine::Camera* camera = Engine::Object::FindObjectOfType<Engine::Camera>();
    if (!camera) return;
    // The target is chosen now, so a camera created during the delay is left alone. The Ref,
    // unlike a raw pointer, lets the delayed step notice that the object has already gone.
    Engine::Ref<Engine::GameObject> target(camera->gameObject());
    Common::Observable::Delay(CAMERA_CLEAR_DELAY, [target] {
        if (Engine::GameObject* go = target.Get()) Engine::Object::Destroy(go);
    });
}

Async::Task<void> StartupSequence::Run(Engine::Ref<App> appRef) {
    App* app = appRef.Get();
    // Ending here is not a fault: no box is shown and HandedOver stays false.
    if (!app) co_return;
    InitSettings(*app);
    Engine::Object::DontDestroyOnLoad(app->gameObject());

    // Tasks are named before they are awaited: GCC 12 may destroy an awaited temporary twice.
    auto skeleton = Core::UIHelper::OperateStartupAndLoginSkeleton(false);
    co_await skeleton;

    // The root object may have been destroyed while the coroutine was suspended, so the pointer is
    // fetched again before use.
    if ((app = appRef.Get()) == nullptr) co_return;
    if (IStartupScreen* screen = app->_startupScreen) {
        screen->OnInit();
        screen->OnMessage(Core::StringHelper::ToLanguage(LOADING_TEXT));
    }
    auto* assets = app->gameObject()->GetComponent<Core::AssetsManager>();
    // The exception faults the task, which ends the launch with the failure box.
    if (!assets) throw std::runtime_error("StartupSequence: no AssetsManager on the root object");
    Core::StageClock::Mark(Core::LaunchMark::CONTENT_BEGINS);
    auto initialise = assets->Initialise(App::Config());
    co_await initialise;
    Core::StageClock::Mark(Core::LaunchMark::CONTENT_CURRENT);

    auto loadDll = Core::ScriptRuntimeManager::LoadDll(App::Config());
    co_await loadDll;
    Core::StageClock::Mark(Core::LaunchMark::ASSEMBLY_LOADED);

    // Two awaits have passed since the last fetch, so the earlier pointer can't be relied on. The
    // steps between them need only the static App::Config().
    if ((app = appRef.Get()) == nullptr) co_return;
    for (const std::string& font : app->initAssets)
        Core::AssetsManager::LoadAsync(font, typeid(Packages::FontAsset),
                                       [](const std::shared_ptr<Engine::Asset>&) {});

    if (Core::ISDKInterface* sdk = App::SDKInterface()) sdk->OnInit();
    Core::SdkManager::Ins()->Init();
    Core::StageClock::Mark(Core::LaunchMark::SDK_STARTED);

    if (IStartupScreen* screen = app->_startupScreen) {
        screen->SetProgress(1);
        screen->OnMessage(Core::StringHelper::ToLanguage(LAUNCHING_TEXT));
    }
    // The pause is bracketed as a wait so that its second is not counted in the time of the stage
    // ending at ENTRY_RETURNED.
    const int wait = Core::StageClock::BeginWait(HAND_OVER_WAIT);
    auto pause = Async::Delay(Core::FixedWaits::Seconds(HAND_OVER_DELAY));
    co_await pause;
    Core::StageClock::EndWait(wait);

    ClearUp();
    // Set before the entry is called, so a failure or quit inside the entry already counts as
    // after the hand-over.
    s_state.Get().handedOver = true;
    Core::ScriptRuntimeManager::HotfixStartup();
    Core::StageClock::Mark(Core::LaunchMark::ENTRY_RETURNED);
    Core::Logger::Log(LaunchTrace::Describe());
}

}  // namespace Startup
