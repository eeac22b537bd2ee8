/*
 * Loads, releases and looks up clips by location, either through the installed route or through
 * the package system with a handle table of its own. Each call tests its own function of the
 * route, so a route that sets just load leaves Unload and IsHeld working on the table.
 */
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

SoundAssets::Route& InstalledRoute() {
    static SoundAssets::Route route;
    return route;
}
}  // namespace

void SoundAssets::SetRoute(Route route) {
    InstalledRoute() = std::move(route);
}

std::shared_ptr<Engine::AudioClip> SoundAssets::LoadClip(const std::string& location) {
    if (const auto& route = InstalledRoute(); route.load) {
        return route.load(location);
    }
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
    // The table keeps one handle per location. Loading a location again releases the older handle
    // before the new one replaces it, so a single Unload is enough.
    if (it != handles.end()) {
        it->second.Release();
    }
    handles[location] = handle;
    return clip;
}

void SoundAssets::Unload(const std::string& location, bool force) {
    if (const auto& route = InstalledRoute(); route.unload) {
        route.unload(location, force);
        return;
    }
    // Without a route, force has no effect and a location that is not in the table is ignored.
    auto& handles = s_assets.Get().handles;
    auto it = handles.find(location);
    if (it == handles.end()) {
        return;
    }
    it->second.Release();
    handles.erase(it);
}

bool SoundAssets::IsHeld(const std::string& location) {
    if (const auto& route = InstalledRoute(); route.isHeld) {
        return route.isHeld(location);
    }
    return s_assets.Get().handles.count(location) > 0;
}

}  // namespace Audio
