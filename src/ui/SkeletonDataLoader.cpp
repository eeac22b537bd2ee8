#include "ui/SkeletonDataLoader.h"

#include <map>
#include <stdexcept>
#include <vector>

#include "engine/ServiceState.h"
#include "packages/PackageSystem.h"
#include "packages/loading/Assets.h"

namespace Core {
namespace {
struct LoaderState {
    SkeletonDataLoader::Loader loader;
    // Per path, one entry per load still held; an empty handle stands for a test load.
    std::map<std::string, std::vector<Packages::AssetHandle>> held;
};
Engine::ServiceState<LoaderState> s_state;

Async::Task<SkeletonDataLoader::Data> LoadFromPackages(std::string path, Packages::AssetHandle* kept) {
    if (!Packages::PackageSystem::IsInitialized())
        throw std::runtime_error("skeleton data '" + path + "': the package system is not initialised");
    Packages::AssetHandle handle = Packages::PackageSystem::LoadAssetAsync(path);
    co_await handle;
    const auto asset = handle.GetAsset<Packages::SkeletonDataAsset>();
    if (!asset || !asset->data) {
        std::string reason = handle.LastError().empty() ? "not skeleton data" : handle.LastError();
        handle.Release();
        throw std::runtime_error("skeleton data '" + path + "': " + reason);
    }
    *kept = handle;
    co_return asset->data;
}
}  // namespace

Async::Task<SkeletonDataLoader::Data> SkeletonDataLoader::LoadAsync(const std::string& path) {
    Packages::AssetHandle handle;
    Data data;
    if (Loader loader = s_state.Get().loader) {
        auto load = loader(path);  // named: see the coroutine caveat in docs/ARCHITECTURE.md
        data = co_await load;
    } else {
        auto load = LoadFromPackages(path, &handle);
        data = co_await load;
    }
    if (!data) throw std::runtime_error("skeleton data '" + path + "': nothing was loaded");
    s_state.Get().held[path].push_back(std::move(handle));
    co_return data;
}

void SkeletonDataLoader::Unload(const std::string& path) {
    auto& held = s_state.Get().held;
    auto it = held.find(path);
    if (it == held.end()) return;
    it->second.back().Release();
    it->second.pop_back();
    if (it->second.empty()) held.erase(it);
}

int SkeletonDataLoader::HeldCount(const std::string& path) {
    const auto& held = s_state.Get().held;
    auto it = held.find(path);
    return it == held.end() ? 0 : static_cast<int>(it->second.size());
}

void SkeletonDataLoader::SetLoaderForTests(Loader loader) {
    s_state.Get().loader = std::move(loader);
}

}  // namespace Core
