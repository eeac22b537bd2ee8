#pragma once
// PackageUpdater: the patch host. Created by AssetsManager::Initialise on a scene object named
// "Updater"; InitializeAsync starts the asset-package system in the mode the configuration
// asks for and, in host mode, runs the patch flow on this behaviour, shows its progress on the
// start-up screen, asks the player through HotUpdateMsgBoxPanel and feeds the answers back.
//
//   auto* updater = Engine::GameObject::Create("Updater")->AddComponent<Core::PackageUpdater>();
//   co_await updater->InitializeAsync(config);
//   Engine::Object::Destroy(updater);
//
// While it exists it is Instance and, every frame, it steps the state machine
// (FsmManager::Update); nothing else in the framework calls that. The event bus delivers its
// posted messages from its own engine stage hook. Destroying it removes its listeners and clears Instance.
// Host mode: location root "Assets/Bundles", no decryption, the cache kept, no fallback host,
// the host address of GetHostServerURL, and the public key that signs the version files
// (Settings().publicKeyPem, else the built-in resource "ContentPublicKey"). The failure boxes
// retry on "确定" and quit on the cancel button. Main thread only.
#include <memory>
#include <string>

#include "async/Task.h"
#include "core/EventGroup.h"
#include "core/IEventMessage.h"
#include "engine/Behaviour.h"

namespace Startup {
class AppConfig;
class IStartupScreen;
}  // namespace Startup

namespace Core {

class PackageUpdater : public Engine::Behaviour {
public:
    static constexpr const char* PUBLIC_KEY_RESOURCE = "ContentPublicKey";

    // Where the package system's files live in each mode; empty fields take the defaults.
    struct PackageSettings {
        std::string developmentRoot;  // default: the current folder
        std::string builtinRoot;      // default: streaming assets + "/Bundles"
        std::string cacheRoot;        // default: PlatformHelper::LoadBundlePath()
        std::string publicKeyPem;     // default: the built-in resource ContentPublicKey
    };
    static PackageSettings& Settings();

    static PackageUpdater* Instance();
    static std::string GetHostServerURL(const Startup::AppConfig& config);

    Startup::IStartupScreen* startupScreen = nullptr;

    Async::Task<void> InitializeAsync(std::shared_ptr<Startup::AppConfig> config);
    // The one listener of the six patch messages. Throws NotImplementedException for a state
    // outside 0..4 or a message of another type.
    void OnHandleEvent(const IEventMessage& msg);

    void Update() override;
    void OnDestroy() override;

    // Sizes as the player sees them: bytes / 2^20 with one decimal ("3.5").
    static std::string FormatMB(float megabytes);

private:
    EventGroup _eventGroup;
};

}  // namespace Core
