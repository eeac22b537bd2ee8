// PackageSystem: the patch operations of host mode (static version, manifest, download plan)
// and the activation of a version once its plan is cached.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "engine/Log.h"
#include "packages/PackageSystem.h"
#include "packages/PackageSystemState.h"
#include "packages/formats/Ed25519.h"
#include "packages/formats/Sha256.h"
#include "packages/formats/VersionFile.h"

namespace Packages {
using namespace Detail;
namespace {

// Makes a version the one that loads read from, in this order: persist, switch in memory, delete
// old files. CreatePatchDownloader calls it directly when nothing is left to fetch, and otherwise
// hands it to the downloader as its onAllCached step. If the manifest is already active it returns
// at once, so the source and the loaded records stay as they are.
Status Activate(State& s, const PendingManifest& pending) {
    if (pending.sha256 == s.activeManifestSha) {
        return Status::Success();
    }
    // Done before the index names the new version, so the metadata written next refers to files
    // whose folders have been synced.
    s.cache->SyncFolders();
    // Hash and version go into one transaction, so a crash cannot leave the hash of one version
    // beside the number of another. On failure nothing in memory has changed yet and the previous
    // version stays active.
    Status st =
        s.cache->Index().SetMetas({{"active_manifest", pending.sha256},
                                   {"active_version", std::to_string(pending.manifest->resourceVersion)}});
    if (!st.ok) {
        return st;
    }
    s.activeVersion = pending.manifest->resourceVersion;
    s.activeManifestSha = pending.sha256;
    s.source = CacheSource(s, pending.manifest);
    // Records carry the source generation they were loaded under, so the new number tells them
    // apart from assets read from the new source.
    ++s.sourceGeneration;
    // Drops assets nobody holds, so their next load reads the new version; those with references
    // stay in the map. The header has no increment because erase already returns the next
    // iterator.
    for (auto it = s.records.begin(); it != s.records.end();) {
        it = it->second.refs == 0 ? s.records.erase(it) : std::next(it);
    }
    // Holds every package of the manifest, not just those a tag selected, so files cached earlier
    // for other tags survive the cleanup.
    std::unordered_set<std::string> keep;
    for (const PackageEntry& p : pending.manifest->packages) {
        keep.insert(p.sha256);
    }
    // Must come last: removing files before the metadata is committed could leave the index naming
    // an old version whose packages are gone.
    s.cache->RemoveUnreferenced(keep, pending.sha256, keep);
    return Status::Success();
}

// Bytes as megabytes with one decimal, for messages shown to the player.
std::string Megabytes(uint64_t bytes) {
    // 32 characters are enough even for the largest uint64, which prints as 17592186044416.0. As
    // an example, 1572864 bytes give 1.5.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

}  // namespace

// First step of an update. The request runs on the HTTP worker, and the checks run on the main
// thread through the poster. A refused call returns an operation that has already failed, so
// callers handle both cases the same way.
std::shared_ptr<UpdateStaticVersionOperation> PackageSystem::UpdateStaticVersion(float timeoutSeconds) {
    auto op = std::make_shared<UpdateStaticVersionOperation>();
    State& s = S();
    if (!s.initialized || s.params.mode != EPlayMode::Host) {
        op->Complete(false, "the static version can only be updated in host mode after initialisation");
        return op;
    }
    op->SetProcessing();
    std::string url = s.params.hostServer + "/" + VersionFile::FileName(s.params.packageName);
    // Taken now and compared in the callback: a shutdown or a new initialisation in between
    // changes the number, and the late answer is then not applied to a state it does not belong
    // to.
    uint64_t generation = s.generation;
    auto post = Poster();
    s.http->Fetch(
        url, timeoutSeconds, kMaxVersionFileBytes, s.params.limits, [op, generation, post](FetchResult r) {
            post([op, generation, r = std::move(r)] {
                // Looked up again instead of captured, because the state may have been reset while
                // the request ran. A newly made state has generation 0, which NextGeneration never
                // hands out first, as it starts at 1.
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
                // Two kinds of failure are kept apart: a failed result means the check could not
                // be carried out, while a false value means it ran and the signature did not
                // match.
                auto verified =
                    Ed25519::Verify(s.params.publicKeyPem, version->CanonicalText(), version->signature);
                if (!verified) {
                    return op->Complete(false, "version file refused: " + verified.Error());
                }
                if (!verified.Value()) {
                    return op->Complete(false, "version file refused: the signature does not match");
                }
                // Refuses a rollback to an older signed file. With 7 recorded, 6 is refused, 7
                // passes without a write, and 8 passes and is recorded. With no record the limit
                // is -1, so version 0 is accepted too.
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
                // Set only after every check above has passed; UpdateManifest relies on this and
                // takes the manifest's name, size and hash from here.
                s.latestVersion = version.Value();
                // Must precede Complete, which runs callbacks and resumes waiting coroutines
                // before it returns; they may read the version straight away.
                op->SetResourceVersion(version->resourceVersion);
                op->Complete(true);
            });
        });
    return op;
}

// Second step: gets the manifest named by the version file and leaves it in s.pending. It does not
// activate anything; that waits until CreatePatchDownloader or the finished download calls
// Activate.
std::shared_ptr<UpdateManifestOperation> PackageSystem::UpdateManifest(int32_t resourceVersion,
                                                                       float timeoutSeconds) {
    auto op = std::make_shared<UpdateManifestOperation>();
    State& s = S();
    if (!s.initialized || s.params.mode != EPlayMode::Host) {
        op->Complete(false, "the manifest can only be updated in host mode after initialisation");
        return op;
    }
    // Ties the call to the last accepted version file. If that file named version 12, asking for
    // 11 fails here without a request.
    if (!s.latestVersion || s.latestVersion->resourceVersion != resourceVersion) {
        op->Complete(false, "resource version " + std::to_string(resourceVersion) +
                                " is not the one the static version update found");
        return op;
    }
    op->SetProcessing();
    // A copy, because the callback outlives this call and another static version update may
    // replace latestVersion meanwhile.
    VersionFile version = *s.latestVersion;
    // A manifest already stored (same hash) is reused without a request.
    if (s.cache->Index().HasManifest(version.manifestSha256)) {
        // An index row alone is not enough: the file is read and hashed again. If it is missing or
        // differs, control falls through to the download.
        auto m = ReadManifestFile(s.cache->ManifestPath(version.manifestSha256), version.manifestSha256,
                                  version.manifestSize);
        if (m) {
            s.pending = PendingManifest{m.Value(), version.manifestSha256};
            // Posted instead of completed here, so the caller receives an operation still in
            // progress and sees it end during the per-frame update, as with a download.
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
                      // Stays null unless every check passes, and the posted step uses that to
                      // tell failure from success. The size and hash are compared before parsing,
                      // so only bytes matching the version file reach the parser.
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
                      // The raw body travels along because the cache stores the exact bytes that
                      // were hashed, not a rewritten form of the parsed manifest.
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
                          // Set after the store succeeded, so a manifest that could not be written
                          // never becomes the basis of a download plan.
                          s.pending = PendingManifest{manifest, version.manifestSha256};
                          op->Complete(true);
                      });
                  });
    return op;
}

// Third step: plans which packages of the pending manifest to fetch. It always returns a
// downloader; problems found here travel in setup.failure instead of a null pointer.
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
        // An empty tag list selects every package.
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
    // Follows dependencies to any depth. A package is marked when pushed, so it enters the stack
    // once and cycles end. If 0 needs 1, and 1 needs 0 and 2, starting from 0 marks 1, then skips
    // 0 and marks 2.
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
    // Maps a package's index in the manifest to its position in the plan. With packages 0 to 3 all
    // wanted and 1 cached, it holds 0, kNotPlanned, 1, 2.
    std::vector<size_t> planOf(m.packages.size(), kNotPlanned);
    for (uint32_t i = 0; i < m.packages.size(); ++i) {
        const PackageEntry& p = m.packages[i];
        if (!wanted[i] || cached.count(p.sha256)) {
            continue;
        }
        // Read before the push, when the plan's size equals the position the new item will get.
        planOf[i] = setup.plan.size();
        setup.plan.push_back({p.name, p.sha256, p.size, {}});
        needed += p.size;
    }
    if (!setup.plan.empty()) {
        for (const AssetEntry& a : m.assets) {
            // Lists each asset under its planned package; assets of cached or unwanted packages
            // are skipped.
            if (planOf[a.package] != kNotPlanned) {
                setup.plan[planOf[a.package]].entries.push_back({a.location, a.type, 0, a.size});
            }
        }
    }
    if (!setup.plan.empty()) {
        auto free = s.freeSpace(s.cache->Root());
        uint64_t margin = s.params.diskSpaceMargin;
        // Stops at UINT64_MAX instead of wrapping: a very large margin would otherwise produce a
        // small sum and let the check pass. If the free space cannot be determined, the check is
        // skipped.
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
    // Copied so that the callback activates the manifest this plan was made for, even if a later
    // UpdateManifest replaces s.pending during the download.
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
    // Held weakly, so the list does not keep a downloader alive after its owner drops it.
    s.downloaders.push_back(downloader);
    return downloader;
}

// Asks StateExists first because S() would create the state. The result is -1 while no version is
// active.
int32_t PackageSystem::ActiveResourceVersion() {
    return StateExists() ? S().activeVersion : -1;
}

void PackageSystem::SetFreeSpaceQueryForTests(
    std::function<std::optional<uint64_t>(const std::string&)> query) {
    // An empty query restores the real disk query.
    S().freeSpace = query ? std::move(query) : FileUtil::FreeBytes;
}

}  // namespace Packages
