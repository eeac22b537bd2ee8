#pragma once
// AssetsManager: the one door to downloadable content, by location (a path below
// "Assets/Bundles" without extension, scenes excepted), passed unchanged to the package system.
//
// Start-up (the behaviour on the root application object; defined in the patch host library,
// Qov::ContentPatchHost, which links the application layer):
//   co_await assets->Initialise(config);   // remote JSON checks, then the patch host
// Loading (class-level, main thread):
//   auto prefab = Core::AssetsManager::Load<Engine::Prefab>("Prefab/UI/LoginPanel");
//   auto text = co_await Core::AssetsManager::LoadAsync<Engine::TextAsset>("TextAsset/Config/Hero");
//   Core::AssetsManager::Unload("Prefab/UI/LoginPanel", true);
//
// LoadedAssets keeps the handle of the latest load of each location: Load stores it always
// (also when nothing was found), the asynchronous loads only when an asset was found. A later
// load of a location replaces the entry without releasing the replaced handle; Unload is the
// only operation that releases and removes an entry. Failed loads give null and log nothing
// here (the package system warns). Avatars from DownloadTexture are cached per player id for
// the process. State lives in one engine service state (reset by Runtime::ResetForTests).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

#include "async/Task.h"
#include "engine/Asset.h"
#include "engine/Behaviour.h"
#include "packages/loading/AssetHandle.h"
#include "packages/loading/Assets.h"
#include "packages/loading/SceneHandle.h"

namespace Engine {
class Texture2D;
}
namespace Startup {
class AppConfig;
enum class RemoteChannel : std::int32_t;
}  // namespace Startup

namespace Core {

class AssetsManager : public Engine::Behaviour {
public:
    // ---- Start-up (instance; Qov::ContentPatchHost) ----
    std::string remoteBaseUrl;  // scene setting: base address of the remote JSON

    Async::Task<void> Initialise(std::shared_ptr<Startup::AppConfig> config);
    bool IsInitialised() const { return m_isInitialised; }
    Async::Task<void> DownloadRemoteConfig();
    Async::Task<std::string> GetRemoteJson(Startup::RemoteChannel type);
    // Fails with std::invalid_argument (the number-format error) for a version component that
    // is not decimal digits or does not fit 32 bits.
    Async::Task<void> CheckVerify(std::string gateFileClientersion);

    static std::int32_t RemoteResVer();
    static const std::optional<std::string>& RemoteJson();

    // ---- Loading (class-level) ----
    template <class T>
    static std::shared_ptr<T> Load(const std::string& localPath) {
        return std::dynamic_pointer_cast<T>(LoadObject(localPath));
    }
    template <class T>
    static Async::Task<std::shared_ptr<T>> LoadAsync(std::string localPath) {
        auto asset = co_await LoadObjectAsync(std::move(localPath));
        co_return std::dynamic_pointer_cast<T>(asset);
    }
    // onCompleted receives the asset once, only when one of exactly `type` was found.
    static void LoadAsync(const std::string& localPath, std::type_index type,
                          std::function<void(std::shared_ptr<Engine::Asset>)> onCompleted);
    static void Unload(const std::string& localPath, bool isImmediate);
    static bool IsHasAsset(const std::string& assetName);
    static std::shared_ptr<Packages::SpriteAsset> GetSprite(const std::string& atlasName,
                                                            const std::string& spriteName);
    static Async::Task<void> LoadSceneAsync(std::string sceneName,
                                            std::function<void(float)> onProgressChanged);
    static Async::Task<void> UnloadScene();
    static void DownloadTexture(std::string uid, std::string url,
                                std::function<void(std::shared_ptr<Engine::Texture2D>)> onCompleted);

    // The untyped forms behind Load / LoadAsync.
    static std::shared_ptr<Engine::Asset> LoadObject(const std::string& localPath);
    static Async::Task<std::shared_ptr<Engine::Asset>> LoadObjectAsync(std::string localPath);

    static const std::map<std::string, Packages::AssetHandle>& LoadedAssets();
    static const Packages::SceneHandle* SceneOpHandle();  // null when no scene load is held

    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;

    // Used by the start-up half.
    static void SetRemoteResVer(std::int32_t version);
    static void SetRemoteJson(std::optional<std::string> text);

private:
    bool m_isInitialised = false;
};

}  // namespace Core
