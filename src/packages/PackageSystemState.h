#pragma once
// The state the package system's three parts share (modes and lifecycle in PackageSystem.cpp,
// patch operations in PackageSystemPatch.cpp, loads in PackageSystemLoading.cpp). Internal to
// src/packages: main thread only, except Post/Poster, which any thread may call.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "packages/FileUtil.h"
#include "packages/PackageSystem.h"
#include "packages/Result.h"
#include "packages/device/CacheStore.h"
#include "packages/formats/Manifest.h"
#include "packages/formats/VersionFile.h"
#include "packages/loading/ContentSource.h"
#include "packages/loading/LoaderThread.h"
#include "packages/loading/MainThreadQueue.h"

namespace Packages::Detail {

constexpr uint64_t kMaxVersionFileBytes = uint64_t{64} * 1024;

struct Record {
    std::shared_ptr<Engine::Asset> asset;
    int refs = 0;
    uint64_t sourceGeneration = 0;
};

struct PendingManifest {
    std::shared_ptr<const Manifest> manifest;
    std::string sha256;
};

struct State {
    // Declaration order is teardown order reversed: threads go before what they use.
    std::shared_ptr<MainThreadQueue> mainQueue = std::make_shared<MainThreadQueue>();
    InitializeParameters params;
    bool initialized = false;
    bool initializing = false;              // host mode: the cache is being opened on the loader thread
    std::shared_ptr<ContentSource> source;  // what loads read
    uint64_t sourceGeneration = 1;
    int32_t activeVersion = -1;
    std::string activeManifestSha;
    std::unique_ptr<CacheStore> cache;
    std::shared_ptr<HttpWorker> http;
    std::unique_ptr<LoaderThread> loader;
    std::optional<VersionFile> latestVersion;
    std::optional<PendingManifest> pending;
    std::unordered_map<std::string, Record> records;
    std::vector<std::weak_ptr<PatchDownloader>> downloaders;
    std::function<std::optional<uint64_t>(const std::string&)> freeSpace = FileUtil::FreeBytes;
    int stageHook = -1;
    uint64_t generation = 0;  // bumped at each Initialize/Shutdown; stale callbacks check it

    ~State() {
        // Stop the threads first; what they still post is dropped with the queue.
        http.reset();
        loader.reset();
    }
};

State& S();
// Whether the state exists (it does not after a reset until its next use).
bool StateExists();
// A generation number never used before in this process (survives resets, so old handles and
// callbacks never match a new state).
uint64_t NextGeneration();
// Any thread: runs work on the main thread in the package system's per-frame update.
void Post(std::function<void()> work);
// A poster that worker threads can keep: it drops work once the state's queue is gone.
std::function<void(std::function<void()>)> Poster();
// The loads' source over the device cache for a manifest.
std::shared_ptr<ManifestSource> CacheSource(State& s, std::shared_ptr<const Manifest> manifest);
// Reads and checks a stored manifest (size and SHA-256 when given).
Result<std::shared_ptr<const Manifest>> ReadManifestFile(const std::string& path, const std::string& sha,
                                                         uint64_t size);

}  // namespace Packages::Detail
