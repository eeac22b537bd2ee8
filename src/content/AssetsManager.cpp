/*
 * Loads packaged assets by location, switches scenes and downloads textures, keeping the results
 * in one shared state. Both load paths record the package handle under its location, and Unload
 * later finds it there to release it. A scene load leaves its handle in the same state for
 * UnloadScene to use. Asynchronous package work is polled once per frame, and textures are cached
 * by uid after a successful download.
 */
#include "content/AssetsManager.h"

#include "async/Await.h"
#include "core/Logger.h"
#include "engine/SceneReader.h"
#include "engine/ServiceState.h"
#include "engine/Texture2D.h"
#include "network/WebHelper.h"
#include "packages/PackageSystem.h"
#include "packages/loading/AssetType.h"

namespace Core {

namespace {

struct AssetsState {
    std::map<std::string, Packages::AssetHandle> loadedAssets;
    std::int32_t remoteResVer = 0;
    std::optional<std::string> remoteJson;
    std::optional<Packages::SceneHandle> sceneOpHandle;
    std::map<std::string, std::shared_ptr<Engine::Texture2D>> playerHeadMap;
};

Engine::ServiceState<AssetsState> s_state;

// Takes its arguments by value because the coroutine can outlive the caller's strings. A failed
// load or a type mismatch ends without running the callback.
Async::Task<void> LoadWithCallback(std::string localPath, std::type_index type,
                                   std::function<void(std::shared_ptr<Engine::Asset>)> onCompleted) {
    auto asset = co_await AssetsManager::LoadObjectAsync(std::move(localPath));
    if (!asset) {
        co_return;
    }
    const Engine::Asset& object = *asset;
    // Compares the object's dynamic type exactly, so an asset of a class derived from the
    // requested type is rejected too. LoadObjectAsync has recorded the handle by then, so a
    // rejected asset stays loaded until Unload.
    if (std::type_index(typeid(object)) != type) {
        co_return;
    }
    if (onCompleted) {
        onCompleted(asset);
    }
}

Async::Task<void> Download(std::string uid, std::string url,
                           std::function<void(std::shared_ptr<Engine::Texture2D>)> onCompleted) {
    std::string body;
    try {
        body = co_await Helper::WebHelper::GetWebContent(url);
    } catch (const Helper::WebRequestException&) {
        Logger::LogWarning("DownloadOrLoadTexture Error: " + url);
        co_return;
    }
    auto texture = Engine::Texture2D::Decode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    // A body that does not decode ends here with nothing cached, as a failed request does, so a
    // later call for the same uid downloads again.
    if (!texture) {
        co_return;
    }
    Logger::Log("下载头像: " + url);
    s_state.Get().playerHeadMap[uid] = texture;
    if (onCompleted) {
        onCompleted(texture);
    }
}

}  // namespace

void AssetsManager::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Read(fields, "remoteBaseUrl", remoteBaseUrl);
}

std::int32_t AssetsManager::RemoteResVer() {
    return s_state.Get().remoteResVer;
}
void AssetsManager::SetRemoteResVer(std::int32_t version) {
    s_state.Get().remoteResVer = version;
}
const std::optional<std::string>& AssetsManager::RemoteJson() {
    return s_state.Get().remoteJson;
}
void AssetsManager::SetRemoteJson(std::optional<std::string> text) {
    s_state.Get().remoteJson = std::move(text);
}

const std::map<std::string, Packages::AssetHandle>& AssetsManager::LoadedAssets() {
    return s_state.Get().loadedAssets;
}

// Null before the first scene load and after UnloadScene. The pointer aims into the shared state,
// so do not keep it across a scene change.
const Packages::SceneHandle* AssetsManager::SceneOpHandle() {
    auto& handle = s_state.Get().sceneOpHandle;
    return handle ? &*handle : nullptr;
}

std::shared_ptr<Engine::Asset> AssetsManager::LoadObject(const std::string& localPath) {
    Packages::AssetHandle handle = Packages::PackageSystem::LoadAssetSync(localPath);
    // Recorded before the asset is looked at, whereas LoadObjectAsync records a handle only once
    // it has yielded an asset.
    s_state.Get().loadedAssets[localPath] = handle;
    return handle.AssetObject();
}

Async::Task<std::shared_ptr<Engine::Asset>> AssetsManager::LoadObjectAsync(std::string localPath) {
    if (localPath.empty()) {
        co_return nullptr;
    }
    Packages::AssetHandle handle = Packages::PackageSystem::LoadAssetAsync(localPath);
    while (!handle.IsDone()) {
        co_await Async::NextFrame();
    }
    auto asset = handle.AssetObject();
    if (!asset) {
        co_return nullptr;
    }
    s_state.Get().loadedAssets[localPath] = handle;
    co_return asset;
}

void AssetsManager::LoadAsync(const std::string& localPath, std::type_index type,
                              std::function<void(std::shared_ptr<Engine::Asset>)> onCompleted) {
    if (localPath.empty()) {
        return;
    }
    LoadWithCallback(localPath, type, std::move(onCompleted));
}

void AssetsManager::Unload(const std::string& localPath, bool /*isImmediate*/) {
    auto& loaded = s_state.Get().loadedAssets;
    auto it = loaded.find(localPath);
    // An unknown location or an invalid handle makes the call a no-op.
    if (it == loaded.end() || !it->second.IsValid()) {
        return;
    }
    it->second.Release();
    loaded.erase(it);
}

bool AssetsManager::IsHasAsset(const std::string& assetName) {
    return Packages::PackageSystem::GetAssetInfo(assetName).has_value();
}

std::shared_ptr<Packages::SpriteAsset> AssetsManager::GetSprite(const std::string& atlasName,
                                                                const std::string& spriteName) {
    // For example, atlas "ui" and sprite "ok" give the location "Atlas/ui/ok".
    return Load<Packages::SpriteAsset>("Atlas/" + atlasName + "/" + spriteName);
}

Async::Task<void> AssetsManager::LoadSceneAsync(std::string sceneName,
                                                std::function<void(float)> /*onProgressChanged*/) {
    const std::string location = "Scene/" + sceneName + std::string(Packages::kSceneExtension);
    Packages::SceneHandle handle = Packages::PackageSystem::LoadSceneAsync(location, true, 100);
    // Stored before the wait, so SceneOpHandle and UnloadScene can reach the scene while it is
    // still loading.
    s_state.Get().sceneOpHandle = handle;
    while (!handle.IsDone()) {
        co_await Async::NextFrame();
    }
}

Async::Task<void> AssetsManager::UnloadScene() {
    auto& state = s_state.Get();
    if (!state.sceneOpHandle) {
        co_return;
    }
    auto unload = state.sceneOpHandle->UnloadAsync();
    // A null operation skips the wait and goes straight on to the clean-up.
    while (unload && !unload->IsDone()) {
        co_await Async::NextFrame();
    }
    // Must come before the reclamation below, since a handle still held here would count as a user
    // of the scene's assets.
    s_state.Get().sceneOpHandle.reset();
    // Freeing the assets no handle holds is the whole reclamation pass: there is no collector.
    Packages::PackageSystem::UnloadUnusedAssets();
}

void AssetsManager::DownloadTexture(std::string uid, std::string url,
                                    std::function<void(std::shared_ptr<Engine::Texture2D>)> onCompleted) {
    auto& heads = s_state.Get().playerHeadMap;
    // The uid alone is the key: once a texture is cached, a different url for that uid is ignored.
    // On a hit the callback runs before this function returns.
    if (auto it = heads.find(uid); it != heads.end()) {
        if (onCompleted) {
            onCompleted(it->second);
        }
        return;
    }
    Download(std::move(uid), std::move(url), std::move(onCompleted));
}

}  // namespace Core
