#include "packages/device/CacheStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "packages/FileUtil.h"
#include "packages/TestHooks.h"
#include "packages/formats/Sha256.h"

namespace Packages {
namespace fs = std::filesystem;

Result<std::unique_ptr<CacheStore>> CacheStore::Open(const std::string& root) {
    using R = Result<std::unique_ptr<CacheStore>>;
    for (const char* sub : {"files", "manifests", "staging"}) {
        if (Status s = FileUtil::MakeDirs(FileUtil::Join(root, sub)); !s.ok) {
            return R::Fail(s.error);
        }
    }
    auto index = CacheIndex::Open(FileUtil::Join(root, "index.db"));
    if (!index) {
        return R::Fail(index.Error());
    }
    std::unique_ptr<CacheStore> store(new CacheStore());
    store->m_root = root;
    store->m_flushes = std::make_unique<FlushQueue>();
    store->m_index = std::move(index.Value());
    store->Reconcile();
    return store;
}

std::string CacheStore::FilePath(const std::string& sha) const {
    return m_root + "/files/" + sha;
}
std::string CacheStore::ManifestPath(const std::string& sha) const {
    return m_root + "/manifests/" + sha;
}
std::string CacheStore::StagingPath(const std::string& sha) const {
    return m_root + "/staging/" + sha + ".part";
}
std::string CacheStore::StagingMetaPath(const std::string& sha) const {
    return m_root + "/staging/" + sha + ".meta";
}
std::string CacheStore::StagingFolder() const {
    return m_root + "/staging";
}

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
                m_index->AddFile(name, "", size);
            } else {
                fs::remove(entry.path(), ec);
                continue;
            }
        }
        present.insert(name);
    }
    for (const std::string& sha : listed) {
        if (!present.count(sha)) {
            m_index->RemoveFile(sha);
        }
    }
    for (const std::string& sha : m_index->AllManifests()) {
        if (!FileUtil::Exists(ManifestPath(sha))) {
            m_index->RemoveManifest(sha);
        }
    }
    for (const auto& entry : fs::directory_iterator(m_root + "/manifests", ec)) {
        if (entry.path().extension() == ".tmp") {
            fs::remove(entry.path(), ec);
        }
    }
}

std::vector<std::string> CacheStore::VerifyFiles() {
    std::vector<std::string> evicted;
    for (const std::string& sha : m_index->AllFiles()) {
        if (Sha256::OfFile(FilePath(sha)) != sha) {
            EvictFile(sha);
            evicted.push_back(sha);
        }
    }
    return evicted;
}

void CacheStore::EvictFile(const std::string& sha) {
    std::error_code ec;
    m_index->RemoveFile(sha);
    fs::remove(FilePath(sha), ec);
}

void CacheStore::StartCommit(CommitEntry& e) {
    std::string staging = StagingPath(e.sha256);
    e.fd = ::open(staging.c_str(), O_RDONLY | O_CLOEXEC);
    if (e.fd < 0) {
        e.status = Status::Failure("cannot open " + staging + ": " + std::strerror(errno));
        return;
    }
    // The flush starts now, in the kernel's workers (FlushQueue), while other files still
    // download: its write-back and journal commit cost this process no CPU, and by the commit
    // point only the last files' flushes are left to wait for.
    TestHooks::Reach(TestHooks::CrashPoint::AfterWrite);
    e.flush = m_flushes->Start(e.fd);
}

bool CacheStore::FlushesEnded(const std::vector<CommitEntry>& batch) {
    return std::all_of(batch.begin(), batch.end(),
                       [this](const CommitEntry& e) { return e.fd < 0 || m_flushes->Ready(e.flush); });
}

void CacheStore::FinishCommit(std::vector<CommitEntry>& batch) {
    // Every file's flush was started by StartCommit and runs side by side with the others, so
    // the file system commits its journal and flushes the device about once for many files
    // instead of once per file, and no other program's dirty data is waited for (as a sync of
    // the whole file system would). Here the batch waits for the flushes to end.
    for (CommitEntry& e : batch) {
        if (e.fd < 0) {
            continue;
        }
        int error = m_flushes->Wait(e.flush);
        ::close(e.fd);
        e.fd = -1;
        if (error != 0) {
            e.status = Status::Failure("cannot flush " + StagingPath(e.sha256) + ": " + std::strerror(error));
            continue;
        }
        TestHooks::Reach(TestHooks::CrashPoint::AfterFlush);
    }
    // No folder sync per batch: a rename lost to a power cut only loses the file (the next
    // open drops its row); Activate syncs the folder before a version goes live.
    std::vector<std::tuple<std::string, std::string, uint64_t>> rows;
    for (CommitEntry& e : batch) {
        if (!e.status.ok) {
            continue;
        }
        std::string staging = StagingPath(e.sha256);
        if (::rename(staging.c_str(), FilePath(e.sha256).c_str()) != 0) {
            e.status = Status::Failure("cannot move " + staging + " into the cache: " + std::strerror(errno));
            continue;
        }
        ::unlink(StagingMetaPath(e.sha256).c_str());
        TestHooks::Reach(TestHooks::CrashPoint::AfterRename);
        if (!rows.empty()) {
            TestHooks::Reach(TestHooks::CrashPoint::MidBatch);
        }
        rows.emplace_back(e.sha256, e.name, e.size);
    }
    if (rows.empty()) {
        return;
    }
    Status recorded = m_index->AddFiles(rows);
    for (CommitEntry& e : batch) {
        if (!e.status.ok) {
            continue;
        }
        e.status = recorded;
        TestHooks::Reach(TestHooks::CrashPoint::AfterCommit);
    }
}

void CacheStore::CommitBatch(std::vector<CommitEntry>& batch) {
    for (CommitEntry& e : batch) {
        StartCommit(e);
    }
    FinishCommit(batch);
}

Status CacheStore::CommitFile(const std::string& sha, const std::string& name, uint64_t size) {
    std::vector<CommitEntry> batch{{sha, name, size, {}}};
    CommitBatch(batch);
    return batch.front().status;
}

void CacheStore::SyncFolders() {
    FileUtil::FsyncPath(m_root + "/files");
    FileUtil::FsyncPath(m_root + "/manifests");
}

Status CacheStore::StoreManifest(const std::string& sha, int32_t version, const std::string& name,
                                 const std::string& text) {
    if (Status s = FileUtil::WriteFileAtomic(ManifestPath(sha), text); !s.ok) {
        return s;
    }
    return m_index->AddManifest(sha, version, name);
}

void CacheStore::RemoveUnreferenced(const std::unordered_set<std::string>& keepFiles,
                                    const std::string& keepManifest,
                                    const std::unordered_set<std::string>& keepStaging) {
    std::error_code ec;
    for (const std::string& sha : m_index->AllFiles()) {
        if (keepFiles.count(sha)) {
            continue;
        }
        m_index->RemoveFile(sha);
        fs::remove(FilePath(sha), ec);
    }
    for (const std::string& sha : m_index->AllManifests()) {
        if (sha == keepManifest) {
            continue;
        }
        m_index->RemoveManifest(sha);
        fs::remove(ManifestPath(sha), ec);
    }
    for (const auto& entry : fs::directory_iterator(StagingFolder(), ec)) {
        std::string stem = entry.path().stem().string();
        if (!keepStaging.count(stem)) {
            fs::remove(entry.path(), ec);
        }
    }
}

}  // namespace Packages
