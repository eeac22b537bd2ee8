/*
 * Keeps verified files and manifests on disk under names made from their SHA-256, with an index
 * beside them. New content is written to disk first and recorded in the index last, so an
 * interruption leaves at most a file without a row. Open runs Reconcile before it hands the store
 * out, which brings folder and index back into agreement. Downloads grow in the staging folder
 * until CommitFile moves them into place.
 */
#include "packages/CacheStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "packages/FileUtil.h"
#include "packages/Sha256.h"
#include "packages/TestHooks.h"

namespace Packages {
namespace fs = std::filesystem;

Result<std::unique_ptr<CacheStore>> CacheStore::Open(const std::string& root) {
    using R = Result<std::unique_ptr<CacheStore>>;
    for (const char* sub : {"files", "manifests", "staging"}) {
        if (Status s = FileUtil::MakeDirs(FileUtil::Join(root, sub)); !s.ok) return R::Fail(s.error);
    }
    auto index = CacheIndex::Open(FileUtil::Join(root, "index.db"));
    if (!index) return R::Fail(index.Error());
    std::unique_ptr<CacheStore> store(new CacheStore());
    store->m_root = root;
    store->m_index = std::move(index.Value());
    store->Reconcile();
    return store;
}

std::string CacheStore::FilePath(const std::string& sha) const { return m_root + "/files/" + sha; }
std::string CacheStore::ManifestPath(const std::string& sha) const { return m_root + "/manifests/" + sha; }
// The .part and .meta names share the digest as their stem, which RemoveUnreferenced relies on.
std::string CacheStore::StagingPath(const std::string& sha) const { return m_root + "/staging/" + sha + ".part"; }
std::string CacheStore::StagingMetaPath(const std::string& sha) const { return m_root + "/staging/" + sha + ".meta"; }
std::string CacheStore::StagingFolder() const { return m_root + "/staging"; }

// Compares both ways: files without a row are hashed and then recorded or deleted, and rows
// without a file are removed. Files that already have a row are not hashed again.
void CacheStore::Reconcile() {
    std::error_code ec;
    std::unordered_set<std::string> listed = m_index->AllFiles();
    std::unordered_set<std::string> present;
    for (const auto& entry : fs::directory_iterator(m_root + "/files", ec)) {
        std::string name = entry.path().filename().string();
        if (!Sha256::IsHexDigest(name) || !entry.is_regular_file()) {
            fs::remove_all(entry.path(), ec);
            continue;
        }
        if (!listed.count(name)) {
            // Renamed into place but not recorded: keep it only if it still verifies.
            uint64_t size = 0;
            if (Sha256::OfFile(entry.path().string(), &size) == name) {
                // The name stays empty because the folder knows a file only by its digest.
                m_index->AddFile(name, "", size);
            } else {
                fs::remove(entry.path(), ec);
                continue;
            }
        }
        present.insert(name);
    }
    // Must run after the scan, since present is complete only then.
    for (const std::string& sha : listed) {
        if (!present.count(sha)) m_index->RemoveFile(sha);
    }
    for (const std::string& sha : m_index->AllManifests()) {
        if (!FileUtil::Exists(ManifestPath(sha))) m_index->RemoveManifest(sha);
    }
    // A finished manifest is named by its digest alone, so a .tmp entry is an unfinished leftover.
    for (const auto& entry : fs::directory_iterator(m_root + "/manifests", ec)) {
        if (entry.path().extension() == ".tmp") fs::remove(entry.path(), ec);
    }
}

// Moves a staged file into the cache. The digest is not checked here; the caller must have
// verified the bytes. The order flush, rename, folder sync, index row is what makes a crash at any
// step recoverable.
Status CacheStore::CommitFile(const std::string& sha, const std::string& name, uint64_t size) {
    std::string staging = StagingPath(sha);
    int fd = ::open(staging.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Status::Failure("cannot open " + staging + ": " + std::strerror(errno));
    TestHooks::Reach(TestHooks::CrashPoint::AfterWrite);
    // Without this flush before the rename, a power loss could leave the final name on a file
    // whose contents never reached the disk.
    bool flushed = ::fdatasync(fd) == 0;
    ::close(fd);
    if (!flushed) return Status::Failure("cannot flush " + staging + ": " + std::strerror(errno));
    TestHooks::Reach(TestHooks::CrashPoint::AfterFlush);
    std::string target = FilePath(sha);
    if (::rename(staging.c_str(), target.c_str()) != 0) {
        return Status::Failure("cannot move " + staging + " into the cache: " + std::strerror(errno));
    }
    // Makes the rename itself durable before the index refers to the file.
    FileUtil::FsyncPath(m_root + "/files");
    ::unlink(StagingMetaPath(sha).c_str());
    TestHooks::Reach(TestHooks::CrashPoint::AfterRename);
    // If the process stops before this row is written, the next Reconcile finds the file unlisted,
    // hashes it and adds it.
    Status s = m_index->AddFile(sha, name, size);
    TestHooks::Reach(TestHooks::CrashPoint::AfterCommit);
    return s;
}

// The text goes to disk before the row, so that a crash in between leaves no row pointing at a
// missing manifest.
Status CacheStore::StoreManifest(const std::string& sha, int32_t version, const std::string& name,
                                 const std::string& text) {
    if (Status s = FileUtil::WriteFileAtomic(ManifestPath(sha), text); !s.ok) return s;
    return m_index->AddManifest(sha, version, name);
}

// Deletes whatever the caller does not name: cached files, all manifests but one, and staged
// downloads. Removal errors on disk are ignored.
void CacheStore::RemoveUnreferenced(const std::unordered_set<std::string>& keepFiles, const std::string& keepManifest,
                                    const std::unordered_set<std::string>& keepStaging) {
    std::error_code ec;
    for (const std::string& sha : m_index->AllFiles()) {
        if (keepFiles.count(sha)) continue;
        m_index->RemoveFile(sha);
        fs::remove(FilePath(sha), ec);
    }
    for (const std::string& sha : m_index->AllManifests()) {
        if (sha == keepManifest) continue;
        m_index->RemoveManifest(sha);
        fs::remove(ManifestPath(sha), ec);
    }
    for (const auto& entry : fs::directory_iterator(StagingFolder(), ec)) {
        // The stem of "<sha>.part" and of "<sha>.meta" is the digest, so partial data and its
        // validator are kept or dropped together.
        std::string stem = entry.path().stem().string();
        if (!keepStaging.count(stem)) fs::remove(entry.path(), ec);
    }
}

}  // namespace Packages
