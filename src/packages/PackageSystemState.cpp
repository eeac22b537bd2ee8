#include "packages/PackageSystemState.h"

#include "engine/Log.h"
#include "engine/ServiceState.h"
#include "packages/formats/Sha256.h"

namespace Packages::Detail {
namespace {
Engine::ServiceState<State> s_state;
uint64_t s_generationCounter = 0;  // survives resets so old handles never match a new state
}  // namespace

State& S() {
    return s_state.Get();
}

bool StateExists() {
    return s_state.Exists();
}

uint64_t NextGeneration() {
    return ++s_generationCounter;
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

std::shared_ptr<ManifestSource> CacheSource(State& s, std::shared_ptr<const Manifest> manifest) {
    CacheStore* cache = s.cache.get();
    uint64_t generation = s.generation;
    auto post = Poster();
    // A damaged file found by a read (on any thread) is evicted on the main thread, so the
    // next plan fetches it again.
    auto onDamaged = [generation, post](const PackageEntry& p, const std::string& why) {
        post([generation, sha = p.sha256, name = p.name, why] {
            if (!StateExists() || S().generation != generation || !S().cache) {
                return;
            }
            S().cache->EvictFile(sha);
            Engine::Debug::LogError("PackageSystem: the cached package " + name + " is damaged (" + why +
                                    "); it is removed from the cache and fetched again by the next update");
        });
    };
    return std::make_shared<ManifestSource>(
        std::move(manifest),
        [cache](const PackageEntry& p) -> std::string {
            return cache->HasFile(p.sha256) ? cache->FilePath(p.sha256) : std::string();
        },
        std::move(onDamaged));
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

}  // namespace Packages::Detail
