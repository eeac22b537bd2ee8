#pragma once
// CacheStore: the device cache of one package below a root folder.
//
//   {root}/index.db                 CacheIndex
//   {root}/files/{sha256}           committed package files, named by their hash
//   {root}/manifests/{sha256}       manifests
//   {root}/staging/{sha256}.part    bytes of an unfinished download
//   {root}/staging/{sha256}.meta    the validator (ETag or Last-Modified) of those bytes
//
// A file reaches files/ only by rename after its size and SHA-256 matched and it was flushed;
// Open() re-verifies files the index does not list yet and drops what does not verify.
// VerifyFiles() re-hashes the recorded files too (once per run, when the package system opens
// the cache), so that a file damaged or altered on the device since it was committed is
// evicted and fetched again instead of being trusted by its name.
// Threads: CommitBatch runs on the download commit thread, the rest on the main thread; the
// index serialises them.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "packages/Result.h"
#include "packages/device/CacheIndex.h"
#include "packages/device/FlushQueue.h"

namespace Packages {

class CacheStore {
public:
    static Result<std::unique_ptr<CacheStore>> Open(const std::string& root);

    const std::string& Root() const { return m_root; }
    std::string FilePath(const std::string& sha256) const;
    std::string ManifestPath(const std::string& sha256) const;
    std::string StagingPath(const std::string& sha256) const;
    std::string StagingMetaPath(const std::string& sha256) const;
    std::string StagingFolder() const;

    bool HasFile(const std::string& sha256) { return m_index->HasFile(sha256); }
    struct CommitEntry {
        std::string sha256;
        std::string name;
        uint64_t size = 0;
        Status status;       // set by StartCommit and FinishCommit
        int fd = -1;         // the staging file, open between the two
        uint64_t flush = 0;  // its flush in FinishCommit
    };
    // Commit of verified staging files in two steps, so that the caller can do other work while
    // the disk writes: StartCommit starts the flush of one file (FlushQueue: in the kernel's
    // workers, side by side with the others); FinishCommit waits for the batch's flushes,
    // renames each file into files/ and records them all in one index transaction. Each entry's
    // status tells how it went. All run on the download commit thread only.
    void StartCommit(CommitEntry& entry);
    // True once every flush of the batch has ended (FinishCommit then waits for none); never blocks.
    bool FlushesEnded(const std::vector<CommitEntry>& batch);
    void FinishCommit(std::vector<CommitEntry>& batch);
    void CommitBatch(std::vector<CommitEntry>& batch);
    Status CommitFile(const std::string& sha256, const std::string& name, uint64_t size);
    // Re-hashes every recorded file; one whose bytes no longer hash to its name is evicted.
    // Returns the evicted names. Run before the cache is shared with other threads.
    std::vector<std::string> VerifyFiles();
    // Removes a recorded file and its row (a file found damaged).
    void EvictFile(const std::string& sha256);
    // Makes the renames into files/ and manifests/ durable (before a version is activated).
    void SyncFolders();
    Status StoreManifest(const std::string& sha256, int32_t version, const std::string& name,
                         const std::string& text);
    // Removes every file, manifest and staging file not in the given sets.
    void RemoveUnreferenced(const std::unordered_set<std::string>& keepFiles, const std::string& keepManifest,
                            const std::unordered_set<std::string>& keepStaging);
    CacheIndex& Index() { return *m_index; }

private:
    CacheStore() = default;
    void Reconcile();
    std::string m_root;
    std::unique_ptr<CacheIndex> m_index;
    std::unique_ptr<FlushQueue> m_flushes;  // commit thread only
};

}  // namespace Packages
