/*
 * Sets up the package system in the mode the configuration asks for and, in Host mode, runs the
 * patch flow to its end. InitializeAsync registers for the flow's messages, starts it and waits
 * frame by frame. Meanwhile Update advances the state machines, and OnHandleEvent turns messages
 * into screen texts or message boxes. The buttons of those boxes feed the player's choice back
 * through PatchUpdater::HandleOperation or quit. OnDestroy undoes the registrations, so the
 * component has to stay alive while the flow runs.
 */
#include "patchhost/PackageUpdater.h"

#include <cstdio>
#include <stdexcept>
#include <typeinfo>

#include "app/App.h"
#include "app/AppConfig.h"
#include "app/StartupScreen.h"
#include "async/Await.h"
#include "content/FsmManager.h"
#include "content/PatchEventMessageDefine.h"
#include "content/PatchUpdater.h"
#include "core/EventManager.h"
#include "core/Logger.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/ServiceState.h"
#include "engine/TextAsset.h"
#include "packages/PackageSystem.h"
#include "patchhost/HotUpdateMsgBoxPanel.h"
#include "sdk/PlatformHelper.h"
#include "util/StringHelper.h"

namespace Core {

namespace {

// The instance is the updater whose InitializeAsync started last. The settings do not belong to it
// and stay when it is destroyed, so they can be filled in before an updater exists.
struct UpdaterState {
    Engine::Ref<PackageUpdater> instance;
    PackageUpdater::PackageSettings settings;
};
Engine::ServiceState<UpdaterState> s_state;

using Messages = PatchEventMessageDefine;
constexpr float kBytesPerMB = 1048576.0f;

// Counts 1024 * 1024 bytes to the megabyte: 1572864 bytes give 1.5.
float ToMB(std::int64_t bytes) {
    return static_cast<float>(bytes) / kBytesPerMB;
}

const char* ModeName(Packages::EPlayMode mode) {
    switch (mode) {
        case Packages::EPlayMode::Development:
            return "Development";
        case Packages::EPlayMode::Offline:
            return "Offline";
        case Packages::EPlayMode::Host:
            return "Host";
    }
    return "Unknown";
}

// A key in the settings wins over the built-in resource. With neither, the result is empty.
std::string HostPublicKey(const PackageUpdater::PackageSettings& settings) {
    if (!settings.publicKeyPem.empty()) {
        return settings.publicKeyPem;
    }
    auto resource = Engine::Resources::LoadTextAsset(PackageUpdater::PUBLIC_KEY_RESOURCE);
    return resource ? resource->text() : std::string();
}

}  // namespace

PackageUpdater::PackageSettings& PackageUpdater::Settings() {
    return s_state.Get().settings;
}

PackageUpdater* PackageUpdater::Instance() {
    return s_state.Get().instance.Get();
}

// Has the same channel/version/platform order as the output folder of Packages::Pack. The
// application version must therefore equal the appVersion the content was packed with, or the
// files are looked for in another folder.
std::string PackageUpdater::GetHostServerURL(const Startup::AppConfig& config) {
    return config.AssetServerUrl.value_or("") + "/" + std::string(Startup::ToString(config.RemoteChannel)) +
           "/" + Engine::Application::version() + "/Android";
}

// Keeps one decimal, so 12.34 gives "12.3". snprintf cuts off whatever does not fit the buffer.
std::string PackageUpdater::FormatMB(float megabytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(megabytes));
    return text;
}

// Has two stages: the package system is initialised in each mode, and the patch flow follows only
// in Host mode. It throws on a missing configuration, on damaged content and on a missing start-up
// screen.
Async::Task<void> PackageUpdater::InitializeAsync(std::shared_ptr<Startup::AppConfig> config) {
    if (!config) {
        throw std::invalid_argument("PackageUpdater.InitializeAsync needs the application configuration");
    }
    s_state.Get().instance = Engine::Ref<PackageUpdater>(this);
    const PackageSettings settings = Settings();
    Packages::InitializeParameters parameters;
    parameters.locationRoot = "Assets/Bundles";
    // Development is tested first, so it wins when isHotUpdate is set as well.
    if (config->isDevelopment) {
        parameters.mode = Packages::EPlayMode::Development;
        parameters.developmentRoot = settings.developmentRoot.empty() ? "." : settings.developmentRoot;
    } else if (config->isHotUpdate) {
        parameters.mode = Packages::EPlayMode::Host;
    } else {
        parameters.mode = Packages::EPlayMode::Offline;
        parameters.builtinRoot = settings.builtinRoot.empty()
                                     ? Engine::Application::streamingAssetsPath() + "/Bundles"
                                     : settings.builtinRoot;
    }
    Logger::Log(StringHelper::ToFormat("资源系统运行模式：{0}", std::string(ModeName(parameters.mode))));
    if (parameters.mode == Packages::EPlayMode::Host) {
        parameters.decryption = false;
        parameters.clearCacheWhenDirty = false;
        parameters.hostServer = GetHostServerURL(*config);
        parameters.fallbackHostServer.clear();
        parameters.cacheRoot =
            settings.cacheRoot.empty() ? Helper::PlatformHelper::LoadBundlePath() : settings.cacheRoot;
        parameters.publicKeyPem = HostPublicKey(settings);
        Logger::Log(parameters.hostServer);
    }
    auto initialization = Packages::PackageSystem::Initialize(parameters);
    co_await *initialization;
    // Other failures show up later as loads that find nothing; content that failed its
    // integrity check ends the start-up here (its failure box), so nothing of it is ever run.
    if (initialization->ContentDamaged()) {
        throw std::runtime_error(initialization->Error());
    }
    // Mirrors the choice of mode above: what gets past this line is Host mode. Development and
    // Offline have nothing to patch.
    if (!config->isHotUpdate || config->isDevelopment) {
        co_return;
    }

    startupScreen = Engine::Object::FindObjectOfType<Startup::StartupScreen>(true);
    if (!startupScreen) {
        throw std::runtime_error("the patch flow needs a start-up screen in the scene");
    }

    // One listener serves each of the message types below, and OnHandleEvent tells them apart. A
    // type added here needs a branch there, or its first message throws. The listener holds this,
    // which is why OnDestroy removes it.
    const EventListener listener([this](const IEventMessage& message) { OnHandleEvent(message); });
    _eventGroup.AddListener<Messages::PatchStatesChange>(listener);
    _eventGroup.AddListener<Messages::FoundUpdateFiles>(listener);
    _eventGroup.AddListener<Messages::DownloadProgressUpdate>(listener);
    _eventGroup.AddListener<Messages::StaticVersionUpdateFailed>(listener);
    _eventGroup.AddListener<Messages::PatchManifestUpdateFailed>(listener);
    _eventGroup.AddListener<Messages::WebFileDownloadFailed>(listener);

    // The listeners and the routine host are in place before Run, so messages sent by its first
    // step are not missed.
    PatchUpdater::SetRoutineHost(this);
    PatchUpdater::Run();
    // This loop only watches. After a failure it keeps waiting until a box button retries the step
    // or quits.
    while (!PatchUpdater::IsCompleted()) {
        co_await Async::NextFrame();
    }
}

// Tests the message against each known type in turn and throws for an unknown one. Without a
// start-up screen the texts and the progress are skipped, but the boxes still appear.
void PackageUpdater::OnHandleEvent(const IEventMessage& msg) {
    if (startupScreen) {
        startupScreen->OnInit();
    }
    auto box = [] { return HotUpdateMsgBoxPanel::Instance(); };
    // Declining (退出) and the cancel button of a failure box both quit: leaving the flow in
    // its failed step with no box would leave the player waiting for ever.
    auto quit = [] { Startup::App::Quit(); };
    const std::string failed = "更新资源失败,请检查网络状态";

    if (const auto* state = dynamic_cast<const Messages::PatchStatesChange*>(&msg)) {
        const char* text = nullptr;
        switch (state->CurrentStates) {
            case EPatchStates::UpdateStaticVersion:
                text = "正在加载资源...";
                break;
            case EPatchStates::UpdateManifest:
            case EPatchStates::CreateDownloader:
                text = "正在更新资源...";
                break;
            case EPatchStates::DownloadWebFiles:
                text = "正在下载资源...";
                break;
            case EPatchStates::PatchDone:
                text = "资源加载完成!!!";
                break;
        }
        // The switch has no default, so a state without a text arrives here as null and is
        // reported instead of leaving an old text on the screen.
        if (!text) {
            throw NotImplementedException(std::to_string(static_cast<int>(state->CurrentStates)));
        }
        if (startupScreen) {
            startupScreen->OnMessage(text);
        }
    } else if (const auto* found = dynamic_cast<const Messages::FoundUpdateFiles*>(&msg)) {
        // Shows at least 0.1: an update of 20000 bytes is about 0.02 MB and would otherwise read
        // "0.0".
        const float size = std::max(0.1f, ToMB(found->TotalSizeBytes));
        if (auto* b = box()) {
            b->Show(
                "检测到可更新资源(约: <color=yellow>" + FormatMB(size) +
                    "MB</color>)\n若使用移动网络需消耗流量，请确认是否更新？",
                [] { PatchUpdater::HandleOperation(EPatchOperation::BeginDownloadWebFiles); }, quit, "确定",
                "退出");
        }
    } else if (const auto* progress = dynamic_cast<const Messages::DownloadProgressUpdate*>(&msg)) {
        if (startupScreen) {
            // The bar counts files while the text below counts bytes: 3 of 4 files give 0.75
            // whatever their sizes. A total of zero gives 0 instead of a division by zero.
            startupScreen->SetProgress(progress->TotalDownloadCount > 0
                                           ? static_cast<float>(progress->CurrentDownloadCount) /
                                                 static_cast<float>(progress->TotalDownloadCount)
                                           : 0.0f);
            startupScreen->OnMessage(FormatMB(ToMB(progress->CurrentDownloadSizeBytes)) + "MB/" +
                                     FormatMB(ToMB(progress->TotalDownloadSizeBytes)) + "MB");
        }
    } else if (dynamic_cast<const Messages::StaticVersionUpdateFailed*>(&msg)) {
        // Each failure box offers the operation that belongs to its own message, so the sure
        // button does not start the whole flow again. This Show overload supplies the localised
        // default labels.
        if (auto* b = box()) {
            b->Show(
                failed, [] { PatchUpdater::HandleOperation(EPatchOperation::TryUpdateStaticVersion); }, quit);
        }
    } else if (dynamic_cast<const Messages::PatchManifestUpdateFailed*>(&msg)) {
        if (auto* b = box()) {
            b->Show(
                failed, [] { PatchUpdater::HandleOperation(EPatchOperation::TryUpdatePatchManifest); }, quit);
        }
    } else if (const auto* file = dynamic_cast<const Messages::WebFileDownloadFailed*>(&msg)) {
        if (auto* b = box()) {
            b->Show(
                "文件下载失败 : " + file->Name,
                [] { PatchUpdater::HandleOperation(EPatchOperation::TryDownloadWebFiles); }, quit);
        }
    } else {
        throw NotImplementedException(typeid(msg).name());
    }
}

// Advances the state machines while this component lives. AssetsManager::Initialise destroys it
// once InitializeAsync has returned normally.
void PackageUpdater::Update() {
    FsmManager::Update();
}

void PackageUpdater::OnDestroy() {
    // Goes first, because the listeners hold this and must not be called once the object is gone.
    _eventGroup.RemoveAllListener();
    auto& state = s_state.Get();
    // Clears the entry only if it names this updater or is already empty, so an old updater
    // destroyed late does not remove a newer one. The routine host below is guarded in the same
    // way.
    if (state.instance.Get() == this || !state.instance.Get()) {
        state.instance.Reset();
    }
    if (PatchUpdater::RoutineHost() == this) {
        PatchUpdater::SetRoutineHost(nullptr);
    }
}

}  // namespace Core
