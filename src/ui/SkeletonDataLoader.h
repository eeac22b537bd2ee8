#pragma once
// SkeletonDataLoader: loads skeleton data by content location ("Skeleton/hero", relative to
// the content root, no extension) for the UI skeleton players, and releases it again.
//
// It stands in for the asset manager's LoadAsync/Unload pair and goes to the package system
// directly: LoadAsync keeps one package handle per successful load, Unload(path) releases one
// of the handles kept for that path (nothing when none is kept), so two players that show
// the same data each hold and release their own. A missing asset, one that is not skeleton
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
