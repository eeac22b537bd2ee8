#include "ui/SkeletonDataLoader.h"

#include <map>
#include <stdexcept>

#include "content/AssetsManager.h"
#include "engine/ServiceState.h"
#include "packages/PackageSystem.h"
#include "packages/loading/Assets.h"

namespace Core {
namespace {
struct LoaderState {
    SkeletonDataLoader::Loader loader;
    // Per path, the loads still held (test loads included).
    std::map<std::string, int> held;
};
Engine::ServiceState<LoaderState> s_state;

Async::Task<SkeletonDataLoader::Data> LoadThroughAssetsManager(std::string path) {
    if (!Packages::PackageSystem::IsInitialized())
        throw std::runtime_error("skeleton data '" + path + "': the package system is not initialised");
    auto load = AssetsManager::LoadAsync<Packages::SkeletonDataAsset>(path);  // named: GCC 12
    const auto asset = co_await load;
    if (!asset || !asset->data)
        throw std::runtime_error("skeleton data '" + path + "': not found or not skeleton data");
    co_return asset->data;
}
}  // namespace

Async::Task<SkeletonDataLoader::Data> SkeletonDataLoader::LoadAsync(const std::string& path) {
    Data data;
    if (Loader loader = s_state.Get().loader) {
        auto load = loader(path);  // named: see the coroutine caveat in docs/ARCHITECTURE.md
        data = co_await load;
    } else {
        auto load = LoadThroughAssetsManager(path);
        data = co_await load;
    }
    if (!data) throw std::runtime_error("skeleton data '" + path + "': nothing was loaded");
    ++s_state.Get().held[path];
    co_return data;
}

// The asset manager keeps one handle per location: it is released when the last player that
// holds the path lets it go.
void SkeletonDataLoader::Unload(const std::string& path) {
    auto& held = s_state.Get().held;
    auto it = held.find(path);
    if (it == held.end()) return;
    if (--it->second > 0) return;
    held.erase(it);
    AssetsManager::Unload(path, false);
}

int SkeletonDataLoader::HeldCount(const std::string& path) {
    const auto& held = s_state.Get().held;
    auto it = held.find(path);
    return it == held.end() ? 0 : it->second;
}

void SkeletonDataLoader::SetLoaderForTests(Loader loader) {
    s_state.Get().loader = std::move(loader);
}

}  // namespace Core
