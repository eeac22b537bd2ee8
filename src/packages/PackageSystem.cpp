#include "packages/PackageSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "async/Await.h"
#include "async/Task.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"
#include "packages/FileUtil.h"
#include "packages/device/CacheStore.h"
#include "packages/formats/Ed25519.h"
#include "packages/formats/Location.h"
#include "packages/formats/Sha256.h"
#include "packages/formats/VersionFile.h"
#include "packages/loading/AssetDecoder.h"
#include "packages/loading/ContentSource.h"
#include "packages/loading/LoaderThread.h"
#include "packages/loading/MainThreadQueue.h"

namespace Packages {
namespace {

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

Engine::ServiceState<State> s_state;
uint64_t s_generationCounter = 0;  // survives resets so old handles never match a new state

State& S() {
    return s_state.Get();
}

void Post(std::function<void()> work) {
    // Any thread: the queue pointer is set once per state and outlives the worker threads.
    S().mainQueue->Post(std::move(work));
}

std::function<void(std::function<void()>)> Poster() {
    std::weak_ptr<MainThreadQueue> queue = S().mainQueue;
    return [queue](std::function<void()> work) {
        if (auto q = queue.lock()) {
            q->Post(std::move(work));
        }
    };
}

void EnsureStageHook() {
    State& s = S();
    if (s.stageHook >= 0) {
        return;
    }
    s.stageHook = Engine::Runtime::AddStageHook(Engine::FrameStage::Update, [] { PackageSystem::Update(); });
}

std::shared_ptr<ManifestSource> CacheSource(State& s, std::shared_ptr<const Manifest> manifest) {
    CacheStore* cache = s.cache.get();
    return std::make_shared<ManifestSource>(
        std::move(manifest), [cache](const PackageEntry& p) -> std::string {
            return cache->HasFile(p.sha256) ? cache->FilePath(p.sha256) : std::string();
        });
}

Result<std::shared_ptr<const Manifest>> ReadManifestFile(const std::string& path, const std::string& sha,
                                                         uint64_t size) {
    using R = Result<std::shared_ptr<const Manifest>>;
    auto text = FileUtil::ReadFile(path, 1ull << 32);
    if (!text) {
        return R::Fail("cannot read manifest " + path);
    }
    if ((size && text->size() != size) || (!sha.empty() && Sha256::OfBytes(*text) != sha)) {
        return R::Fail("manifest " + path + " does not match its recorded size and SHA-256");
    }
    auto m = Manifest::Parse(*text);
    if (!m) {
        return R::Fail(m.Error());
    }
    return std::shared_ptr<const Manifest>(std::make_shared<Manifest>(std::move(m.Value())));
}

Status CheckHostParameters(const InitializeParameters& p) {
    if (p.hostServer.empty()) {
        return Status::Failure("host mode needs a host server address");
    }
    if (p.cacheRoot.empty()) {
        return Status::Failure("host mode needs a cache folder");
    }
    // Without the key anyone who can answer for the server could publish content.
    if (p.publicKeyPem.empty()) {
        return Status::Failure("host mode needs the public key that signs the version files (publicKeyPem)");
    }
    if (auto key = Ed25519::CheckPublicKey(p.publicKeyPem); !key.ok) {
        return Status::Failure("host mode: the public key is unusable: " + key.error);
    }
    if (p.decryption) {
        return Status::Failure("encrypted packages are not supported");
    }
    if (!p.fallbackHostServer.empty()) {
        return Status::Failure("a fallback host is not supported");
    }
    if (p.clearCacheWhenDirty) {
        return Status::Failure("clearing a dirty cache is not supported; the cache is kept");
    }
    return Status::Success();
}

// What opening the device cache found; built on the loader thread, installed on the main one.
struct OpenedCache {
    std::unique_ptr<CacheStore> cache;
    std::shared_ptr<const Manifest> activeManifest;
    std::string activeSha;
    std::string error;
    std::string warning;
};

// Loader thread: opening the cache checks its files and reads the active manifest, which can
// take a while for a big cache; the main thread never waits for it.
std::shared_ptr<OpenedCache> OpenHostCache(const std::string& root) {
    auto opened = std::make_shared<OpenedCache>();
    auto cache = CacheStore::Open(root);
    if (!cache) {
        opened->error = cache.Error();
        return opened;
    }
    opened->cache = std::move(cache.Value());
    auto activeSha = opened->cache->Index().GetMeta("active_manifest");
    auto activeVersion = opened->cache->Index().GetMeta("active_version");
    if (activeSha && activeVersion) {
        auto manifest = ReadManifestFile(opened->cache->ManifestPath(*activeSha), *activeSha, 0);
        if (manifest) {
            opened->activeManifest = manifest.Value();
            opened->activeSha = *activeSha;
        } else {
            opened->warning = "PackageSystem: the active manifest is unusable (" + manifest.Error() +
                              "); no version is active";
        }
    }
    return opened;
}

Status InitOffline(State& s) {
    if (s.params.builtinRoot.empty()) {
        return Status::Failure("offline mode needs the folder of the shipped packages");
    }
    std::string versionPath =
        FileUtil::Join(s.params.builtinRoot, VersionFile::FileName(s.params.packageName));
    auto text = FileUtil::ReadFile(versionPath, kMaxVersionFileBytes);
    if (!text) {
        return Status::Failure("cannot read " + versionPath);
    }
    auto version = VersionFile::Parse(*text);
    if (!version) {
        return Status::Failure(versionPath + ": " + version.Error());
    }
    auto manifest = ReadManifestFile(FileUtil::Join(s.params.builtinRoot, version->manifest),
                                     version->manifestSha256, version->manifestSize);
    if (!manifest) {
        return Status::Failure(manifest.Error());
    }
    std::string root = s.params.builtinRoot;
    s.source = std::make_shared<ManifestSource>(
        manifest.Value(), [root](const PackageEntry& p) { return FileUtil::Join(root, p.name); });
    s.activeVersion = manifest.Value()->resourceVersion;
    return Status::Success();
}

Status InitDevelopment(State& s) {
    std::string root = FileUtil::Join(s.params.developmentRoot, s.params.locationRoot);
    auto source = DevelopmentSource::Open(root);
    if (!source) {
        return Status::Failure(source.Error());
    }
    s.source = std::shared_ptr<ContentSource>(std::move(source.Value()));
    s.activeVersion = 0;
    return Status::Success();
}

Status Activate(State& s, const PendingManifest& pending) {
    if (pending.sha256 == s.activeManifestSha) {
        return Status::Success();
    }
    s.cache->SyncFolders();
    Status st =
        s.cache->Index().SetMetas({{"active_manifest", pending.sha256},
                                   {"active_version", std::to_string(pending.manifest->resourceVersion)}});
    if (!st.ok) {
        return st;
    }
    s.activeVersion = pending.manifest->resourceVersion;
    s.activeManifestSha = pending.sha256;
    s.source = CacheSource(s, pending.manifest);
    ++s.sourceGeneration;
    for (auto it = s.records.begin(); it != s.records.end();) {
        it = it->second.refs == 0 ? s.records.erase(it) : std::next(it);
    }
    std::unordered_set<std::string> keep;
    for (const PackageEntry& p : pending.manifest->packages) {
        keep.insert(p.sha256);
    }
    s.cache->RemoveUnreferenced(keep, pending.sha256, keep);
    return Status::Success();
}

// Bytes as megabytes with one decimal, for messages shown to the player.
std::string Megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

std::string location_not_scene(const std::string& location) {
    return location + " is not a scene in the packages";
}

void LogRefused(const std::string& location, const std::string& why) {
    Engine::Debug::LogError("PackageSystem: location \"" + location + "\" refused: " + why);
}

std::shared_ptr<HandleState> NewHandle(State& s, const std::string& location) {
    auto h = std::make_shared<HandleState>();
    h->location = location;
    h->generation = s.generation;
    uint64_t generation = s.generation;
    h->onRelease = [generation](HandleState& state) {
        if (!s_state.Exists() || S().generation != generation) {
            return;
        }
        auto it = S().records.find(state.location);
        if (it != S().records.end() && it->second.refs > 0) {
            --it->second.refs;
        }
    };
    return h;
}

void Hold(State& s, HandleState& h, const std::string& location) {
    Record& r = s.records[location];
    h.asset = r.asset;
    h.counted = true;
    ++r.refs;
}

using AssetResult = Result<std::shared_ptr<Engine::Asset>>;

// What reading one location gives: the decoded asset and, for a sprite, its texture location
// and (unless that texture was loaded already) the decoded texture.
struct LoadedAsset {
    AssetResult asset = AssetResult::Fail({});
    std::string textureLocation;
    std::optional<AssetResult> texture;
};

// Reads and decodes a location (any thread: the source is safe to read from several).
// textureLoaded tells whether a sprite's texture is loaded already, so it is not read again.
LoadedAsset ReadAndDecode(ContentSource& source, const std::string& location, AssetType type,
                          const std::function<bool(const std::string&)>& textureLoaded) {
    LoadedAsset out;
    auto bytes = source.ReadBytes(location);
    if (!bytes) {
        out.asset = AssetResult::Fail(bytes.Error());
        return out;
    }
    if (type == AssetType::Sprite) {
        auto tex = AssetDecoder::SpriteTextureLocation(bytes.Value());
        if (!tex) {
            out.asset = AssetResult::Fail(location + ": " + tex.Error());
            return out;
        }
        out.textureLocation = tex.Value();
        if (!textureLoaded(out.textureLocation)) {
            auto tb = source.ReadBytes(out.textureLocation);
            out.texture =
                tb ? AssetDecoder::Decode(AssetType::Texture, out.textureLocation, std::move(tb.Value()))
                   : AssetResult::Fail(tb.Error());
        }
    }
    out.asset = AssetDecoder::Decode(type, location, std::move(bytes.Value()));
    return out;
}

bool IsFresh(const State& s, const std::string& location) {
    auto it = s.records.find(location);
    return it != s.records.end() && it->second.sourceGeneration == s.sourceGeneration;
}

// Main thread: gives a decoded sprite its texture (the one decoded with it, which is then
// recorded, or the one loaded already). Other assets pass unchanged.
Status AttachSpriteTexture(State& s, const std::string& location, uint64_t sourceGeneration,
                           LoadedAsset& loaded) {
    if (loaded.textureLocation.empty()) {
        return Status::Success();
    }
    const std::string& textureLocation = loaded.textureLocation;
    std::shared_ptr<Engine::Texture2D> texture;
    if (loaded.texture && loaded.texture->Ok()) {
        texture = std::dynamic_pointer_cast<Engine::Texture2D>(loaded.texture->Value());
        if (texture && sourceGeneration == s.sourceGeneration && !IsFresh(s, textureLocation)) {
            Record& r = s.records[textureLocation];
            r.asset = texture;
            r.sourceGeneration = sourceGeneration;
        }
    }
    if (!texture) {
        auto rec = s.records.find(textureLocation);
        if (rec != s.records.end()) {
            texture = std::dynamic_pointer_cast<Engine::Texture2D>(rec->second.asset);
        }
    }
    if (!texture) {
        return Status::Failure(location + ": its atlas texture " + textureLocation + " cannot be loaded");
    }
    std::static_pointer_cast<SpriteAsset>(loaded.asset.Value())->texture = texture;
    return Status::Success();
}

// Records a loaded asset unless a fresh record exists; returns the asset the record holds.
std::shared_ptr<Engine::Asset> RecordAsset(State& s, const std::string& location, uint64_t sourceGeneration,
                                           std::shared_ptr<Engine::Asset> asset) {
    auto existing = s.records.find(location);
    if (existing != s.records.end() && existing->second.sourceGeneration == s.sourceGeneration) {
        return existing->second.asset;
    }
    Record& r = s.records[location];
    r.asset = std::move(asset);
    r.sourceGeneration = sourceGeneration;
    return r.asset;
}

// Loads a location and (for sprites) its texture on the calling thread. Main thread.
AssetResult LoadNow(State& s, const std::string& location) {
    auto it = s.records.find(location);
    if (it != s.records.end() && it->second.sourceGeneration == s.sourceGeneration) {
        return it->second.asset;
    }
    auto info = s.source->Find(location);
    if (!info) {
        return AssetResult::Fail({});
    }
    LoadedAsset loaded = ReadAndDecode(*s.source, location, info->type,
                                       [&s](const std::string& texture) { return IsFresh(s, texture); });
    if (!loaded.asset) {
        return loaded.asset;
    }
    if (Status st = AttachSpriteTexture(s, location, s.sourceGeneration, loaded); !st.ok) {
        return AssetResult::Fail(st.error);
    }
    // No fresh record exists (checked above, and decoding does not add this location).
    Record& r = s.records[location];
    r.asset = loaded.asset.Value();
    r.sourceGeneration = s.sourceGeneration;
    return r.asset;
}

// Runs work on the loader thread; the task completes on the main thread. When the loader drops
// the job (shutdown), the task fails, so the awaiting load ends without touching the state.
Async::Task<LoadedAsset> OnLoaderThread(State& s, int priority, std::function<LoadedAsset()> work) {
    struct Job {
        Async::TaskCompletionSource<LoadedAsset> done;
        std::function<LoadedAsset()> work;
        ~Job() {
            done.SetException(std::make_exception_ptr(std::runtime_error("the package system shut down")));
        }
    };
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    auto task = job->done.GetTask();
    s.loader->Submit(priority, [job] { job->done.SetResult(job->work()); });
    return task;
}

// The asynchronous load: the checks, the read and decode on the loader thread, then recording
// and holding on the main thread, never in the frame that started it.
Async::Task<void> LoadAsync(std::shared_ptr<HandleState> h, std::string location, int priority) {
    const uint64_t generation = S().generation;
    const int startFrame = Engine::Time::frameCount();
    std::optional<LoadedAsset> loaded;
    uint64_t sourceGeneration = 0;
    bool holdRecord = false;
    {
        State& s = S();
        if (std::string why = Location::Validate(location); !why.empty()) {
            LogRefused(location, why);
            h->error = why;
        } else if (!s.initialized || !s.source) {
            h->error = "the package system has no active content";
        } else if (IsFresh(s, location)) {
            holdRecord = true;
        } else if (auto info = s.source->Find(location)) {
            std::shared_ptr<ContentSource> source = s.source;
            sourceGeneration = s.sourceGeneration;
            // A sprite's texture (its first dependency) is read too unless it is loaded.
            std::string loadedTexture;
            if (info->type == AssetType::Sprite && !info->dependencies.empty() &&
                IsFresh(s, info->dependencies.front())) {
                loadedTexture = info->dependencies.front();
            }
            AssetType type = info->type;
            // Named, not temporaries inside co_await (GCC 12 may destroy those twice).
            std::function<LoadedAsset()> work = [source, location, type, loadedTexture] {
                return ReadAndDecode(*source, location, type, [&loadedTexture](const std::string& texture) {
                    return texture == loadedTexture;
                });
            };
            Async::Task<LoadedAsset> read = OnLoaderThread(s, priority, std::move(work));
            try {
                loaded = co_await read;
            } catch (const std::exception&) {
                co_return;  // shut down: the handle never finishes, as for every load in flight
            }
        }
    }
    if (Engine::Time::frameCount() <= startFrame) {
        Async::WaitAwaiter nextFrame = Async::NextFrame();
        co_await nextFrame;
    }
    if (!s_state.Exists() || S().generation != generation) {
        co_return;
    }
    State& s = S();
    if (holdRecord) {
        if (!h->released) {
            Hold(s, *h, location);
        }
    } else if (loaded) {
        Status st = loaded->asset ? AttachSpriteTexture(s, location, sourceGeneration, *loaded)
                                  : Status::Failure(loaded->asset.Error());
        if (!st.ok) {
            h->error = st.error;
            Engine::Debug::LogWarning("PackageSystem: " + h->error);
        } else if (!h->released) {
            RecordAsset(s, location, sourceGeneration, loaded->asset.Value());
            Hold(s, *h, location);
        }
    }
    h->Finish();
}

}  // namespace

std::shared_ptr<InitializationOperation> PackageSystem::Initialize(const InitializeParameters& parameters) {
    auto op = std::make_shared<InitializationOperation>();
    State& s = S();
    if (s.initialized || s.initializing) {
        op->Complete(false, "the package system is already initialised");
        return op;
    }
    s.params = parameters;
    s.generation = ++s_generationCounter;
    Status st;
    switch (parameters.mode) {
        case EPlayMode::Host:
            st = CheckHostParameters(parameters);
            break;
        case EPlayMode::Offline:
            st = InitOffline(s);
            break;
        case EPlayMode::Development:
            st = InitDevelopment(s);
            break;
    }
    if (!st.ok) {
        s.source.reset();
        op->Complete(false, st.error);
        return op;
    }
    s.loader = std::make_unique<LoaderThread>();
    EnsureStageHook();
    // Completion is seen in a later frame, like every other operation.
    op->SetProcessing();
    if (parameters.mode != EPlayMode::Host) {
        s.initialized = true;
        Post([op] { op->Complete(true); });
        return op;
    }
    s.initializing = true;
    uint64_t generation = s.generation;
    auto post = Poster();
    std::string root = parameters.cacheRoot;
    s.loader->Submit(INT32_MAX, [root, generation, post, op] {
        std::shared_ptr<OpenedCache> opened = OpenHostCache(root);
        post([opened, generation, op] {
            State& s = S();
            if (s.generation != generation) {
                return op->Complete(false, "the package system shut down");
            }
            s.initializing = false;
            if (!opened->cache) {
                return op->Complete(false, opened->error);
            }
            if (!opened->warning.empty()) {
                Engine::Debug::LogWarning(opened->warning);
            }
            s.cache = std::move(opened->cache);
            s.http = std::make_shared<HttpWorker>(s.cache.get());
            if (opened->activeManifest) {
                s.activeVersion = opened->activeManifest->resourceVersion;
                s.activeManifestSha = opened->activeSha;
                s.source = CacheSource(s, opened->activeManifest);
            }
            s.initialized = true;
            op->Complete(true);
        });
    });
    return op;
}

bool PackageSystem::IsInitialized() {
    return s_state.Exists() && S().initialized;
}
EPlayMode PackageSystem::PlayMode() {
    return S().params.mode;
}

void PackageSystem::Shutdown() {
    if (!s_state.Exists()) {
        return;
    }
    State& s = S();
    for (auto& weak : s.downloaders) {
        if (auto d = weak.lock()) {
            d->CancelDownload();
        }
    }
    s.http.reset();
    s.loader.reset();
    s.mainQueue = std::make_shared<MainThreadQueue>();
    s.cache.reset();
    s.source.reset();
    s.records.clear();
    s.pending.reset();
    s.latestVersion.reset();
    s.downloaders.clear();
    s.activeVersion = -1;
    s.initialized = false;
    s.initializing = false;
    s.generation = ++s_generationCounter;
    if (s.stageHook >= 0) {
        Engine::Runtime::RemoveStageHook(s.stageHook);
    }
    s.stageHook = -1;
}

void PackageSystem::Update() {
    if (!s_state.Exists()) {
        return;
    }
    State& s = S();
    auto queue = s.mainQueue;
    queue->Drain();
    auto& ds = S().downloaders;
    ds.erase(std::remove_if(ds.begin(), ds.end(), [](const auto& w) { return w.expired(); }), ds.end());
    auto copy = ds;
    for (auto& weak : copy) {
        if (auto d = weak.lock()) {
            d->PollProgress();
        }
    }
}

std::shared_ptr<UpdateStaticVersionOperation> PackageSystem::UpdateStaticVersion(float timeoutSeconds) {
    auto op = std::make_shared<UpdateStaticVersionOperation>();
    State& s = S();
    if (!s.initialized || s.params.mode != EPlayMode::Host) {
        op->Complete(false, "the static version can only be updated in host mode after initialisation");
        return op;
    }
    op->SetProcessing();
    std::string url = s.params.hostServer + "/" + VersionFile::FileName(s.params.packageName);
    uint64_t generation = s.generation;
    auto post = Poster();
    s.http->Fetch(
        url, timeoutSeconds, kMaxVersionFileBytes, s.params.limits, [op, generation, post](FetchResult r) {
            post([op, generation, r = std::move(r)] {
                State& s = S();
                if (s.generation != generation) {
                    return op->Complete(false, "the package system shut down");
                }
                if (!r.ok) {
                    return op->Complete(false, "version request failed: " + r.error);
                }
                auto version = VersionFile::Parse(r.body);
                if (!version) {
                    return op->Complete(false, "version file refused: " + version.Error());
                }
                if (version->packageName != s.params.packageName) {
                    return op->Complete(false, "version file names package " + version->packageName);
                }
                // Host mode always has a key (checked at Initialize): only signed files pass.
                if (version->signature.empty()) {
                    return op->Complete(false, "version file refused: it is not signed");
                }
                auto verified =
                    Ed25519::Verify(s.params.publicKeyPem, version->CanonicalText(), version->signature);
                if (!verified) {
                    return op->Complete(false, "version file refused: " + verified.Error());
                }
                if (!verified.Value()) {
                    return op->Complete(false, "version file refused: the signature does not match");
                }
                int64_t trusted = -1;
                if (auto t = s.cache->Index().GetMeta("trusted_version")) {
                    trusted = std::atoll(t->c_str());
                }
                if (version->resourceVersion < trusted) {
                    return op->Complete(false, "version file refused: resource version " +
                                                   std::to_string(version->resourceVersion) +
                                                   " is older than the trusted version " +
                                                   std::to_string(trusted));
                }
                // Only a version whose signature was verified above is ever trusted.
                if (version->resourceVersion > trusted) {
                    s.cache->Index().SetMeta("trusted_version", std::to_string(version->resourceVersion));
                }
                s.latestVersion = version.Value();
                op->SetResourceVersion(version->resourceVersion);
                op->Complete(true);
            });
        });
    return op;
}

std::shared_ptr<UpdateManifestOperation> PackageSystem::UpdateManifest(int32_t resourceVersion,
                                                                       float timeoutSeconds) {
    auto op = std::make_shared<UpdateManifestOperation>();
    State& s = S();
    if (!s.initialized || s.params.mode != EPlayMode::Host) {
        op->Complete(false, "the manifest can only be updated in host mode after initialisation");
        return op;
    }
    if (!s.latestVersion || s.latestVersion->resourceVersion != resourceVersion) {
        op->Complete(false, "resource version " + std::to_string(resourceVersion) +
                                " is not the one the static version update found");
        return op;
    }
    op->SetProcessing();
    VersionFile version = *s.latestVersion;
    // A manifest already stored (same hash) is reused without a request.
    if (s.cache->Index().HasManifest(version.manifestSha256)) {
        auto m = ReadManifestFile(s.cache->ManifestPath(version.manifestSha256), version.manifestSha256,
                                  version.manifestSize);
        if (m) {
            s.pending = PendingManifest{m.Value(), version.manifestSha256};
            Post([op] { op->Complete(true); });
            return op;
        }
    }
    std::string url = s.params.hostServer + "/" + version.manifest;
    uint64_t generation = s.generation;
    auto post = Poster();
    s.http->Fetch(url, timeoutSeconds, version.manifestSize, s.params.limits,
                  [op, generation, post, version](FetchResult r) {
                      // Hash and parse off the main thread; a big manifest takes milliseconds.
                      std::string error;
                      std::shared_ptr<Manifest> manifest;
                      if (!r.ok) {
                          error = "manifest request failed: " + r.error;
                      } else if (r.body.size() != version.manifestSize ||
                                 Sha256::OfBytes(r.body) != version.manifestSha256) {
                          error = "manifest refused: its size or SHA-256 differs from the version file";
                      } else if (auto m = Manifest::Parse(r.body); !m) {
                          error = "manifest refused: " + m.Error();
                      } else if (m->resourceVersion != version.resourceVersion ||
                                 m->packageName != version.packageName) {
                          error = "manifest refused: it is not the manifest of this version";
                      } else {
                          manifest = std::make_shared<Manifest>(std::move(m.Value()));
                      }
                      post([op, generation, version, manifest, error, body = std::move(r.body)] {
                          State& s = S();
                          if (s.generation != generation) {
                              return op->Complete(false, "the package system shut down");
                          }
                          if (!manifest) {
                              return op->Complete(false, error);
                          }
                          Status st = s.cache->StoreManifest(version.manifestSha256, version.resourceVersion,
                                                             version.manifest, body);
                          if (!st.ok) {
                              return op->Complete(false, "cannot store the manifest: " + st.error);
                          }
                          s.pending = PendingManifest{manifest, version.manifestSha256};
                          op->Complete(true);
                      });
                  });
    return op;
}

std::shared_ptr<PatchDownloader> PackageSystem::CreatePatchDownloader(const std::vector<std::string>& tags,
                                                                      int maxConcurrent, int retryCount) {
    State& s = S();
    PatchDownloader::Setup setup;
    setup.maxConcurrent = maxConcurrent;
    setup.retryCount = retryCount;
    setup.postToMain = Poster();
    if (!s.initialized || s.params.mode != EPlayMode::Host || !s.pending) {
        setup.failure = "no manifest to download for: update the static version and the manifest first";
        return std::make_shared<PatchDownloader>(std::move(setup));
    }
    const Manifest& m = *s.pending->manifest;
    std::unordered_set<std::string> cached = s.cache->Index().AllFiles();
    // Packages with a wanted tag, and every package they depend on.
    std::vector<bool> wanted(m.packages.size(), false);
    std::vector<uint32_t> stack;
    for (uint32_t i = 0; i < m.packages.size(); ++i) {
        bool match = tags.empty();
        for (const std::string& t : m.packages[i].tags) {
            if (std::find(tags.begin(), tags.end(), t) != tags.end()) {
                match = true;
            }
        }
        if (match) {
            wanted[i] = true;
            stack.push_back(i);
        }
    }
    while (!stack.empty()) {
        uint32_t p = stack.back();
        stack.pop_back();
        for (uint32_t d : m.packages[p].dependencies) {
            if (!wanted[d]) {
                wanted[d] = true;
                stack.push_back(d);
            }
        }
    }
    // The manifest reader guarantees that the sizes of all its packages add up within int64.
    uint64_t needed = 0;
    constexpr size_t kNotPlanned = SIZE_MAX;
    std::vector<size_t> planOf(m.packages.size(), kNotPlanned);
    for (uint32_t i = 0; i < m.packages.size(); ++i) {
        const PackageEntry& p = m.packages[i];
        if (!wanted[i] || cached.count(p.sha256)) {
            continue;
        }
        planOf[i] = setup.plan.size();
        setup.plan.push_back({p.name, p.sha256, p.size, {}});
        needed += p.size;
    }
    if (!setup.plan.empty()) {
        for (const AssetEntry& a : m.assets) {
            if (planOf[a.package] != kNotPlanned) {
                setup.plan[planOf[a.package]].entries.push_back({a.location, a.type, 0, a.size});
            }
        }
    }
    if (!setup.plan.empty()) {
        auto free = s.freeSpace(s.cache->Root());
        uint64_t margin = s.params.diskSpaceMargin;
        uint64_t wantedFree = needed > UINT64_MAX - margin ? UINT64_MAX : needed + margin;
        if (free && *free < wantedFree) {
            setup.failure = "not enough free disk space: the update needs " + Megabytes(needed) + " MB, " +
                            Megabytes(*free) + " MB are free";
            Engine::Debug::LogWarning("PackageSystem: " + setup.failure);
        }
    }
    setup.baseUrl = s.params.hostServer;
    setup.limits = s.params.limits;
    setup.worker = s.http;
    PendingManifest pending = *s.pending;
    uint64_t generation = s.generation;
    setup.onAllCached = [pending, generation]() -> Status {
        State& s = S();
        if (s.generation != generation) {
            return Status::Failure("the package system shut down");
        }
        return Activate(s, pending);
    };
    // Every file of the plan is already cached: the version becomes active now, whether or
    // not the download is ever started.
    if (setup.plan.empty()) {
        if (Status st = Activate(s, pending); !st.ok) {
            setup.failure = "cannot activate resource version " +
                            std::to_string(pending.manifest->resourceVersion) + ": " + st.error;
            Engine::Debug::LogWarning("PackageSystem: " + setup.failure);
        }
    }
    auto downloader = std::make_shared<PatchDownloader>(std::move(setup));
    s.downloaders.push_back(downloader);
    return downloader;
}

int32_t PackageSystem::ActiveResourceVersion() {
    return s_state.Exists() ? S().activeVersion : -1;
}

AssetHandle PackageSystem::LoadAssetSync(const std::string& location) {
    State& s = S();
    auto h = NewHandle(s, location);
    h->done = true;
    if (std::string why = Location::Validate(location); !why.empty()) {
        LogRefused(location, why);
        h->error = why;
        return AssetHandle(h);
    }
    if (!s.initialized || !s.source) {
        h->error = "the package system has no active content";
        Engine::Debug::LogWarning("PackageSystem: cannot load " + location + ": " + h->error);
        return AssetHandle(h);
    }
    auto asset = LoadNow(s, location);
    if (!asset) {
        h->error = asset.Error();
        if (!h->error.empty()) {
            Engine::Debug::LogWarning("PackageSystem: " + h->error);
        }
        return AssetHandle(h);
    }
    Hold(s, *h, location);
    return AssetHandle(h);
}

AssetHandle PackageSystem::LoadAssetAsync(const std::string& location, int priority) {
    auto h = NewHandle(S(), location);
    LoadAsync(h, location, priority);
    return AssetHandle(h);
}

SceneHandle PackageSystem::LoadSceneAsync(const std::string& location, bool activateOnLoad, int priority) {
    auto state = std::make_shared<SceneHandleState>();
    state->location = location;
    state->activateOnLoad = activateOnLoad;
    std::string name = Location::StripExtension(location);
    if (size_t slash = name.rfind('/'); slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    state->sceneName = name;
    AssetHandle asset = LoadAssetAsync(location, priority);
    asset.OnDone([state, asset]() mutable {
        auto scene = asset.GetAsset<SceneAsset>();
        if (!scene) {
            state->Fail(asset.LastError().empty() ? location_not_scene(state->location) : asset.LastError());
            return;
        }
        state->pendingDocument = std::make_shared<Engine::Json>(scene->document);
        asset.Release();
        if (state->activateOnLoad) {
            state->Build();
        } else {
            state->done = true;  // loaded; ActivateScene builds it
        }
    });
    return SceneHandle(state);
}

void PackageSystem::UnloadUnusedAssets() {
    if (!s_state.Exists()) {
        return;
    }
    State& s = S();
    for (auto it = s.records.begin(); it != s.records.end();) {
        it = it->second.refs == 0 ? s.records.erase(it) : std::next(it);
    }
}

size_t PackageSystem::LoadedAssetCount() {
    return s_state.Exists() ? S().records.size() : 0;
}

std::optional<AssetInfoResult> PackageSystem::GetAssetInfo(const std::string& location) {
    if (!Location::IsValid(location) || !s_state.Exists() || !S().source) {
        return std::nullopt;
    }
    auto info = S().source->Find(location);
    if (!info) {
        return std::nullopt;
    }
    return AssetInfoResult{info->location, info->type, info->packageName};
}

void PackageSystem::SetFreeSpaceQueryForTests(
    std::function<std::optional<uint64_t>(const std::string&)> query) {
    S().freeSpace = query ? std::move(query) : FileUtil::FreeBytes;
}

}  // namespace Packages
