// HttpWorker's commit thread: it follows the staging files with a running hash, verifies
// complete files (size, SHA-256, the package file's index), and commits them in batches
// (write-back, flush, rename into files/, one index transaction).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "engine/HttpLoop.h"
#include "packages/device/CacheStore.h"
#include "packages/device/HttpWorker.h"
#include "packages/device/HttpWorkerRecords.h"
#include "packages/formats/PackageFile.h"

namespace Packages {
namespace {
constexpr size_t kMaxBatch = 64;
constexpr size_t kHashChunk = 1 << 20;
// How long verified files wait, with their write-back started, before they are flushed while
// other transfers still run.
constexpr std::chrono::milliseconds kFlushDelay{20};
// Test hook (process-wide): the commit batch size to wait for; 0 commits what is waiting.
std::atomic<int> g_testBatch{0};
}  // namespace

void HttpWorker::SetCommitBatchForTests(int files) {
    g_testBatch.store(files);
}

void HttpWorker::CommitLoop() {
    using Clock = std::chrono::steady_clock;
    std::vector<std::unique_ptr<Follow>> follows;
    std::optional<Clock::time_point> flushDue;  // when the files whose write-back started are flushed
    for (;;) {
        std::vector<std::unique_ptr<Job>> batch;
        {
            std::unique_lock lock(m_commitMutex);
            auto ready = [this] {
                return m_commitStopping || !m_commits.empty() || !m_newFollows.empty() ||
                       m_bytesWritten.load();
            };
            if (flushDue) {
                m_commitCv.wait_until(lock, *flushDue, ready);
            } else {
                m_commitCv.wait(lock, ready);
            }
            if (m_commitStopping) {
                break;
            }
            for (auto& f : m_newFollows) {
                follows.push_back(std::move(f));
            }
            m_newFollows.clear();
            m_bytesWritten.store(false);
            if (int wanted = g_testBatch.load(); wanted > 0 && !m_commits.empty()) {
                m_commitCv.wait_for(lock, std::chrono::seconds(5), [&] {
                    return m_commitStopping || m_commits.size() >= static_cast<size_t>(wanted);
                });
                if (m_commitStopping) {
                    break;
                }
            }
            while (!m_commits.empty() && batch.size() < kMaxBatch) {
                batch.push_back(std::move(m_commits.front()));
                m_commits.pop_front();
            }
        }
        follows.erase(std::remove_if(follows.begin(), follows.end(),
                                     [](const auto& f) { return f->staged->ended.load(); }),
                      follows.end());
        if (!batch.empty()) {
            VerifyBatch(batch, follows);
            if (!m_flushJobs.empty() && !flushDue) {
                flushDue = Clock::now() + kFlushDelay;
            }
        }
        // While other files still download, the flush waits a little for their write-back
        // to progress (and for more files to share its transaction); hashing goes on meanwhile.
        bool othersRunning = std::any_of(follows.begin(), follows.end(), [](const auto& f) {
            return !f->staged->ended.load() && !f->staged->complete.load();
        });
        if (!m_flushJobs.empty() &&
            (!othersRunning || m_flushJobs.size() >= kMaxBatch || Clock::now() >= *flushDue)) {
            FlushPending();
            flushDue.reset();
            continue;
        }
        // Hash what the transfers wrote, complete files first, then a chunk of each running
        // one in turn, until new work comes in or the flush is due.
        std::stable_partition(follows.begin(), follows.end(),
                              [](const auto& f) { return f->staged->complete.load(); });
        for (bool progressed = true; progressed;) {
            progressed = false;
            for (auto& f : follows) {
                progressed = f->Step(kHashChunk) || progressed;
            }
            if (flushDue && Clock::now() >= *flushDue) {
                break;
            }
            std::lock_guard lock(m_commitMutex);
            if (m_commitStopping || !m_commits.empty() || !m_newFollows.empty()) {
                break;
            }
        }
    }
    // Stopping: files whose write-back started are flushed and recorded (they verified).
    if (!m_flushJobs.empty()) {
        FlushPending();
    }
}

std::string HttpWorker::FinishVerify(Job& job, std::vector<std::unique_ptr<Follow>>& follows) {
    const DownloadRequest& r = job.request;
    auto it =
        std::find_if(follows.begin(), follows.end(), [&](const auto& f) { return f->staged == job.staged; });
    std::unique_ptr<Follow> follow;
    if (it != follows.end()) {
        follow = std::move(*it);
        follows.erase(it);
    } else {
        follow = std::make_unique<Follow>();
        follow->staged = job.staged;
        follow->path = m_store->StagingPath(r.sha256);
    }
    // The transfer has ended: every byte up to the size is final.
    while (follow->hashed < r.size && follow->Step(kHashChunk)) {
    }
    struct stat st {};
    if (follow->fd < 0 || ::fstat(follow->fd, &st) != 0) {
        return "cannot read the staged file";
    }
    if (static_cast<uint64_t>(st.st_size) != r.size || follow->hashed != r.size) {
        return "the staged file has " + std::to_string(st.st_size) + " bytes, not " + std::to_string(r.size);
    }
    if (follow->hash.FinalHex() != r.sha256) {
        return "SHA-256 of the downloaded bytes does not match the manifest";
    }
    // The package file's index lists every asset the manifest puts in it, with its type and size.
    auto reader = PackageFileReader::Open(follow->path);
    if (!reader) {
        return "the package file is malformed: " + reader.Error();
    }
    for (const PackageFileEntry& expected : r.entries) {
        const PackageFileEntry* e = reader.Value()->Find(expected.location);
        if (!e) {
            return "the package file lacks " + expected.location;
        }
        if (e->type != expected.type || e->size != expected.size) {
            return "the package file's entry " + expected.location + " differs from the manifest";
        }
    }
    return {};
}

void HttpWorker::VerifyBatch(std::vector<std::unique_ptr<Job>>& batch,
                             std::vector<std::unique_ptr<Follow>>& follows) {
    // Verify first (hash and package index): only verified files are flushed and recorded.
    std::vector<std::unique_ptr<Job>> failed;
    std::vector<std::string> failures;
    for (auto& job : batch) {
        const DownloadRequest& r = job->request;
        std::string why = FinishVerify(*job, follows);
        if (!why.empty()) {
            ::unlink(m_store->StagingPath(r.sha256).c_str());
            ::unlink(m_store->StagingMetaPath(r.sha256).c_str());
            failures.push_back(std::move(why));
            failed.push_back(std::move(job));
            continue;
        }
        CacheStore::CommitEntry entry{r.sha256, r.name, r.size, {}, -1};
        m_store->StartCommit(entry);
        m_flushEntries.push_back(std::move(entry));
        m_flushJobs.push_back(std::move(job));
    }
    if (failed.empty()) {
        return;
    }
    // Bytes that did not verify are fetched again (a retry like any failed attempt).
    auto jobs = std::make_shared<std::vector<std::unique_ptr<Job>>>(std::move(failed));
    auto texts = std::make_shared<std::vector<std::string>>(std::move(failures));
    for (auto& job : *jobs) {
        job->Uncount();
        SetBusy(job->request.sha256, false);
    }
    m_loop->Post([this, jobs, texts] {
        if (m_closed) {
            for (auto& job : *jobs) {
                job->downloadDone({false, true, "the package system shut down"});
            }
            return;
        }
        for (size_t i = 0; i < jobs->size(); ++i) {
            Retry(std::move((*jobs)[i]), (*texts)[i], true);
        }
        StartJobs();
    });
}

void HttpWorker::FlushPending() {
    m_store->FinishCommit(m_flushEntries);
    for (size_t i = 0; i < m_flushJobs.size(); ++i) {
        Job& job = *m_flushJobs[i];
        job.Uncount();
        SetBusy(job.request.sha256, false);
        if (m_flushEntries[i].status.ok) {
            job.downloadDone({true, false, {}});
        } else {
            job.downloadDone({false, false, m_flushEntries[i].status.error});
        }
    }
    m_flushJobs.clear();
    m_flushEntries.clear();
}

}  // namespace Packages
