#pragma once
// SkeletonDataLoader: loads skeleton data by content location ("Skeleton/hero", relative to
// the content root, no extension) for the UI skeleton players, and releases it again.
//
// It loads through the asset manager (AssetsManager::LoadAsync, which keeps the handle under
// the location) and counts the loads per path: Unload(path) drops one count (nothing when none
// is held), and the last one calls AssetsManager::Unload(path, false), so two players that show
// the same data do not release it under each other. A missing asset, one that is not skeleton
// data, or a package system that is not initialised fails the task with the reason.
// Tests replace the loading with SetLoaderForTests to decide when and in which order loads
// finish. State lives in an engine service state (reset with the engine). Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "async/Task.h"
#include "engine/skeleton/SkeletonData.h"

namespace Core {

class SkeletonDataLoader {
public:
    using Data = std::shared_ptr<const Engine::SkeletonData>;
    using Loader = std::function<Async::Task<Data>(const std::string& path)>;

    static Async::Task<Data> LoadAsync(const std::string& path);
    static void Unload(const std::string& path);
    // Loads kept for a path (diagnostics and tests).
    static int HeldCount(const std::string& path);

    // Replaces the package system as the source of data (null restores it). Loads made
    // through the replacement are counted and released like any other.
    static void SetLoaderForTests(Loader loader);
};

}  // namespace Core
