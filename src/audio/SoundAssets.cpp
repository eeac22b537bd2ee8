#include "audio/SoundAssets.h"

#include <map>

#include "engine/ServiceState.h"
#include "packages/PackageSystem.h"
#include "packages/loading/AssetHandle.h"

namespace Audio {
namespace {
struct SoundAssetsState {
    std::map<std::string, Packages::AssetHandle> handles;
};
Engine::ServiceState<SoundAssetsState> s_assets;
}  // namespace

std::shared_ptr<Engine::AudioClip> SoundAssets::LoadClip(const std::string& location) {
    if (!Packages::PackageSystem::IsInitialized()) {
        return nullptr;
    }
    Packages::AssetHandle handle = Packages::PackageSystem::LoadAssetSync(location);
    auto clip = handle.GetAsset<Engine::AudioClip>();
    if (!clip) {
        handle.Release();
        return nullptr;
    }
    auto& handles = s_assets.Get().handles;
    auto it = handles.find(location);
    if (it != handles.end()) {
        it->second.Release();
    }
    handles[location] = handle;
    return clip;
}

void SoundAssets::Unload(const std::string& location, bool /*force*/) {
    auto& handles = s_assets.Get().handles;
    auto it = handles.find(location);
    if (it == handles.end()) {
        return;
    }
    it->second.Release();
    handles.erase(it);
}

bool SoundAssets::IsHeld(const std::string& location) {
    return s_assets.Get().handles.count(location) > 0;
}

}  // namespace Audio
