// PackageSystem: the modes and the lifecycle (Initialize, Shutdown, the per-frame Update).
// Patch operations are in PackageSystemPatch.cpp, loads in PackageSystemLoading.cpp.
#include "packages/PackageSystem.h"

#include <algorithm>
#include <cstdint>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "packages/FileUtil.h"
#include "packages/PackageSystemState.h"
#include "packages/device/CacheStore.h"
#include "packages/formats/Ed25519.h"
#include "packages/formats/Sha256.h"
#include "packages/formats/VersionFile.h"
#include "packages/loading/ContentSource.h"
#include "packages/loading/LoaderThread.h"

namespace Packages {
using namespace Detail;
namespace {

// A non-negative id means the hook is registered, so starting again after a failed asynchronous
// start does not make Update run twice per frame. Shutdown sets the id back to -1, which lets the
// next start register anew.
void EnsureStageHook() {
    State& s = S();
    if (s.stageHook >= 0) {
        return;
    }
    s.stageHook = Engine::Runtime::AddStageHook(Engine::FrameStage::Update, [] { PackageSystem::Update(); });
}

// Reads only the parameters and reports the first problem found, so a refused host start has
// touched neither disk nor network. The last three checks turn down options outright instead of
// ignoring them, so a caller cannot believe one is in effect.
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
    // Null exactly when opening failed, and then error holds the reason. A warning, by contrast,
    // comes with a usable cache.
    std::unique_ptr<CacheStore> cache;
    std::shared_ptr<const Manifest> activeManifest;
    std::string activeSha;
    std::string error;
    std::string warning;
    std::vector<std::string> evicted;  // recorded files whose bytes no longer hash to their name
};

// Loader thread: opening the cache checks its files and reads the active manifest, which can
// take a while for a big cache; the main thread never waits for it.
std::shared_ptr<OpenedCache> OpenHostCache(const std::string& root) {
    // Shared because the posted closure captures it by copy, which the unique_ptr inside would
    // otherwise forbid.
    auto opened = std::make_shared<OpenedCache>();
    auto cache = CacheStore::Open(root);
    if (!cache) {
        opened->error = cache.Error();
        return opened;
    }
    opened->cache = std::move(cache.Value());
    // Once per run, before the patch flow plans: a file altered or damaged on the device since
    // it was committed leaves the cache now, so this start's plan fetches it again.
    opened->evicted = opened->cache->VerifyFiles();
    auto activeSha = opened->cache->Index().GetMeta("active_manifest");
    auto activeVersion = opened->cache->Index().GetMeta("active_version");
    // Both entries must exist. If either is absent, as in a cache where nothing was activated yet,
    // the result carries no manifest and no warning. The version value itself is not used: the
    // installed number comes from the manifest.
    if (activeSha && activeVersion) {
        auto manifest = ReadManifestFile(opened->cache->ManifestPath(*activeSha), *activeSha, 0);
        if (manifest) {
            opened->activeManifest = manifest.Value();
            opened->activeSha = *activeSha;
        } else {
            // Only a warning, since the cache itself opened: initialization still succeeds, but
            // without a source, so loads are refused until a version is activated.
            opened->warning = "PackageSystem: the active manifest is unusable (" + manifest.Error() +
                              "); no version is active";
        }
    }
    return opened;
}

// Runs on the caller's thread and reads just the two small descriptions: the version file names
// the manifest and gives the hash and size it is read with. The source is set before the packages
// are hashed, but loads stay refused because initialized is still false.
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
    // A copy for the path lambda, which lives as long as the source and must not depend on
    // s.params, overwritten by a later Initialize.
    std::string root = s.params.builtinRoot;
    s.source = std::make_shared<ManifestSource>(
        manifest.Value(), [root](const PackageEntry& p) { return FileUtil::Join(root, p.name); },
        [](const PackageEntry& p, const std::string& why) {
            Engine::Debug::LogError("PackageSystem: the shipped package " + p.name + " is damaged: " + why);
        });
    s.activeVersion = manifest.Value()->resourceVersion;
    return Status::Success();
}

// Loader thread: the shipped package files whose bytes do not hash to their manifest entry
// (checked once per run, before any of their bytes are used).
std::vector<std::string> DamagedShippedPackages(const Manifest& manifest, const std::string& root) {
    std::vector<std::string> damaged;
    for (const PackageEntry& p : manifest.packages) {
        uint64_t size = 0;
        // The hash call has to stay on the left of the ||: it fills size, which the right side
        // then compares. The loop goes on after a mismatch so that the final error can name each
        // damaged package.
        if (Sha256::OfFile(FileUtil::Join(root, p.name), &size) != p.sha256 || size != p.size) {
            damaged.push_back(p.name);
        }
    }
    return damaged;
}

Status InitDevelopment(State& s) {
    std::string root = FileUtil::Join(s.params.developmentRoot, s.params.locationRoot);
    auto source = DevelopmentSource::Open(root);
    if (!source) {
        return Status::Failure(source.Error());
    }
    // Shared ownership lets an asynchronous load keep its own reference while it reads on the
    // loader thread, even if the state drops the source meanwhile.
    s.source = std::shared_ptr<ContentSource>(std::move(source.Value()));
    // There is no version in this mode; 0 keeps it distinct from -1, which means that nothing is
    // active.
    s.activeVersion = 0;
    return Status::Success();
}

}  // namespace

std::shared_ptr<InitializationOperation> PackageSystem::Initialize(const InitializeParameters& parameters) {
    auto op = std::make_shared<InitializationOperation>();
    State& s = S();
    // A start in progress counts too: a second one would replace the parameters and the generation
    // under the first, whose result would then be discarded.
    if (s.initialized || s.initializing) {
        op->Complete(false, "the package system is already initialised");
        return op;
    }
    // Stored before the checks because InitOffline and InitDevelopment read their folders from the
    // state.
    s.params = parameters;
    s.generation = NextGeneration();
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
    // Created only once the checks have passed, so a refused start leaves neither a loader nor a
    // stage hook behind.
    s.loader = std::make_unique<LoaderThread>();
    EnsureStageHook();
    // Completion is seen in a later frame, like every other operation.
    op->SetProcessing();
    if (parameters.mode == EPlayMode::Development) {
        // Nothing needs hashing here, so loads work as soon as Initialize returns, before the
        // operation completes.
        s.initialized = true;
        Post([op] { op->Complete(true); });
        return op;
    }
    s.initializing = true;
    uint64_t generation = s.generation;
    auto post = Poster();
    if (parameters.mode == EPlayMode::Offline) {
        // The cast holds because InitOffline has just installed a ManifestSource. The job shares
        // the manifest, so it can finish hashing even if the source is reset.
        auto manifest = std::static_pointer_cast<ManifestSource>(s.source)->SharedManifest();
        std::string root = parameters.builtinRoot;
        s.loader->Submit(INT32_MAX, [manifest, root, generation, post, op] {
            std::vector<std::string> damaged = DamagedShippedPackages(*manifest, root);
            post([damaged, generation, op] {
                State& s = S();
                // A job that captured generation 7 finds another number here once Shutdown has
                // run, and then only fails its operation without changing the newer state.
                if (s.generation != generation) {
                    return op->Complete(false, "the package system shut down");
                }
                // Cleared on success and failure alike; otherwise a failed start would block every
                // later Initialize.
                s.initializing = false;
                if (!damaged.empty()) {
                    std::string names;
                    for (const std::string& name : damaged) {
                        names += (names.empty() ? "" : ", ") + name;
                    }
                    std::string error =
                        "the shipped packages are damaged (their bytes differ from the manifest): " + names;
                    Engine::Debug::LogError("PackageSystem: " + error);
                    // Undoes what InitOffline installed: one damaged package refuses the whole
                    // start. The damage flag is set before Complete so that whoever reacts to
                    // completion can already read it.
                    s.source.reset();
                    s.activeVersion = -1;
                    op->SetContentDamaged();
                    return op->Complete(false, error);
                }
                s.initialized = true;
                op->Complete(true);
            });
        });
        return op;
    }
    std::string root = parameters.cacheRoot;
    // The job takes only copies and never touches the state; the posted half installs the result
    // on the main thread.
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
            for (const std::string& sha : opened->evicted) {
                Engine::Debug::LogError("PackageSystem: the cached file files/" + sha +
                                        " is damaged (its bytes no longer hash to its name); it is removed "
                                        "from the cache and fetched again");
            }
            s.cache = std::move(opened->cache);
            // The worker keeps a raw pointer to the cache, so the cache must be in place first and
            // must outlive it.
            s.http = std::make_shared<HttpWorker>(s.cache.get());
            if (opened->activeManifest) {
                s.activeVersion = opened->activeManifest->resourceVersion;
                s.activeManifestSha = opened->activeSha;
                s.source = CacheSource(s, opened->activeManifest);
            }
            // Set even without an active manifest, because a first run has to be initialized
            // before it can fetch a version.
            s.initialized = true;
            op->Complete(true);
        });
    });
    return op;
}

bool PackageSystem::IsInitialized() {
    return StateExists() && S().initialized;
}
EPlayMode PackageSystem::PlayMode() {
    return S().params.mode;
}

// The order matters: whatever runs on other threads ends before the objects it uses are destroyed.
void PackageSystem::Shutdown() {
    if (!StateExists()) {
        return;
    }
    State& s = S();
    for (auto& weak : s.downloaders) {
        if (auto d = weak.lock()) {
            d->CancelDownload();
        }
    }
    // Destroying the worker joins its transfer and commit threads, which write into the cache
    // released below.
    s.http.reset();
    s.loader.reset();
    // A fresh queue discards results posted but not yet delivered, so they cannot reach the next
    // start.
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
    // Handles and loads that outlive the shutdown compare this number and then leave the new
    // records and their counts alone.
    s.generation = NextGeneration();
    if (s.stageHook >= 0) {
        Engine::Runtime::RemoveStageHook(s.stageHook);
    }
    s.stageHook = -1;
}

void PackageSystem::Update() {
    if (!StateExists()) {
        return;
    }
    State& s = S();
    // A drained callback may call Shutdown, which replaces mainQueue; this reference keeps the
    // queue alive until Drain returns.
    auto queue = s.mainQueue;
    queue->Drain();
    auto& ds = S().downloaders;
    ds.erase(std::remove_if(ds.begin(), ds.end(), [](const auto& w) { return w.expired(); }), ds.end());
    // Progress callbacks may create a downloader or shut the system down, changing the list;
    // iterating over a copy keeps the loop valid. Locking each entry keeps that downloader alive
    // during its poll.
    auto copy = ds;
    for (auto& weak : copy) {
        if (auto d = weak.lock()) {
            d->PollProgress();
        }
    }
}

}  // namespace Packages
