// HttpWorker's commit thread: writes the transfers' bytes into their staging files; files whose
// body ended are verified (size and SHA-256, hashed on the loop thread as the bytes arrived, and
// the package index), start their flush, then wait in a batch for the commit point, where the
// batch waits for its flushes, is renamed into files/ and recorded in one index transaction.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>

#include "engine/HttpLoop.h"
#include "packages/device/CacheStore.h"
#include "packages/device/HttpWorker.h"
#include "packages/device/HttpWorkerRecords.h"
#include "packages/formats/PackageFile.h"

namespace Packages {
namespace {
// A batch holds at most this many files (each keeps its staging file open until the flush).
constexpr size_t kMaxBatch = 256;
// Verified files wait at most this long for the commit point while other downloads still run,
// so that a long download records its progress every so often (one flush per window).
constexpr std::chrono::milliseconds kBatchWindow{1000};
// How often a batch at its commit point looks whether its flushes have ended.
constexpr std::chrono::milliseconds kFlushPoll{1};
// Test hook (process-wide): the commit batch size to wait for; 0 commits at the commit point.
std::atomic<int> g_testBatch{0};
constexpr std::chrono::seconds kTestBatchWait{5};

// The package file's index lists every asset the manifest puts in it, with its type and size.
std::string CheckIndex(const std::string& path, const DownloadRequest& r) {
    auto reader = PackageFileReader::Open(path);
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
}  // namespace

void HttpWorker::SetCommitBatchForTests(int files) {
    g_testBatch.store(files);
}

bool HttpWorker::AtCommitPoint() {
    if (m_batchJobs.empty()) {
        return false;
    }
    if (int wanted = g_testBatch.load(); wanted > 0) {
        return m_batchJobs.size() >= static_cast<size_t>(wanted);
    }
    // Nothing more is coming: the end of the plan (or of its failure or cancellation).
    return m_openDownloads == 0 || m_batchJobs.size() >= kMaxBatch;
}

void HttpWorker::CommitLoop() {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> due;  // when the batch waiting is committed at the latest
    // At the commit point the batch waits for its flushes without blocking this thread, which
    // goes on writing the transfers' bytes; files verified meanwhile join the next
    // batch.
    bool flushing = false;
    std::vector<std::unique_ptr<Job>> held;
    for (;;) {
        std::vector<std::unique_ptr<Job>> arrived;
        bool commitNow = false;
        {
            std::unique_lock lock(m_commitMutex);
            auto ready = [this, flushing] {
                return m_commitStopping || !m_commits.empty() || m_bytesToWrite ||
                       (!flushing && AtCommitPoint());
            };
            if (flushing) {
                m_commitCv.wait_for(lock, kFlushPoll, ready);
            } else if (due) {
                m_commitCv.wait_until(lock, *due, ready);
            } else {
                m_commitCv.wait(lock, ready);
            }
            if (m_commitStopping) {
                break;
            }
            for (auto& stream : m_newStreams) {
                m_streams.push_back(std::move(stream));
            }
            m_newStreams.clear();
            m_bytesToWrite = false;
            while (!m_commits.empty()) {
                arrived.push_back(std::move(m_commits.front()));
                m_commits.pop_front();
            }
            commitNow = AtCommitPoint() || (due && Clock::now() >= *due);
        }
        WriteArrived();
        if (flushing) {
            std::move(arrived.begin(), arrived.end(), std::back_inserter(held));
        } else {
            AddToBatch(arrived);
        }
        if (!m_batchJobs.empty() && !due) {
            due = Clock::now() + (g_testBatch.load() > 0 ? kTestBatchWait : kBatchWindow);
        }
        {
            std::lock_guard lock(m_commitMutex);
            commitNow = commitNow || AtCommitPoint();
        }
        flushing = commitNow && !m_batchJobs.empty() && !m_store->FlushesEnded(m_batchEntries);
        if (commitNow && !m_batchJobs.empty() && !flushing) {
            CommitBatch();
            due.reset();
            AddToBatch(held);
            held.clear();
        }
    }
    // Stopping: the files verified so far are committed (their bytes are complete and checked).
    AddToBatch(held);
    if (!m_batchJobs.empty()) {
        CommitBatch();
    }
}

bool HttpWorker::WriteArrived() {
    bool any = false;
    std::erase_if(m_streams, [&any](const std::weak_ptr<StagingStream>& weak) {
        auto stream = weak.lock();
        if (!stream) {
            return true;  // the attempt is over
        }
        any = stream->Drain() || any;
        return false;
    });
    return any;
}

void HttpWorker::AddToBatch(std::vector<std::unique_ptr<Job>>& arrived) {
    struct Failure {
        std::unique_ptr<Job> job;
        std::string why;
        bool retryable;
    };
    auto failed = std::make_shared<std::vector<Failure>>();
    for (auto& job : arrived) {
        const DownloadRequest& r = job->request;
        // The body has ended: every byte of the attempt is in its stream.
        uint64_t bytes = 0;
        const std::string digest = job->stream->Final(bytes);
        std::string why;
        bool retryable = true;
        if (job->stream->Failed()) {
            why = "cannot write the staging file: " + job->stream->Error();
            retryable = false;
        } else if (bytes != r.size || digest != r.sha256) {
            why = "SHA-256 of the downloaded bytes does not match the manifest";
        } else {
            why = CheckIndex(m_store->StagingPath(r.sha256), r);
        }
        job->stream.reset();
        if (!why.empty()) {
            // Bytes that did not verify are fetched again (a retry like any failed attempt).
            ::unlink(m_store->StagingPath(r.sha256).c_str());
            ::unlink(m_store->StagingMetaPath(r.sha256).c_str());
            job->Uncount();
            SetBusy(r.sha256, false);
            failed->push_back({std::move(job), std::move(why), retryable});
            continue;
        }
        CacheStore::CommitEntry entry{r.sha256, r.name, r.size, {}, -1};
        m_store->StartCommit(entry);
        m_batchEntries.push_back(std::move(entry));
        m_batchJobs.push_back(std::move(job));
    }
    if (failed->empty()) {
        return;
    }
    // Until the loop has taken the jobs back for their retry they hold the commit point.
    {
        std::lock_guard lock(m_commitMutex);
        m_openDownloads += static_cast<int>(failed->size());
    }
    m_loop->Post([this, failed] {
        for (Failure& f : *failed) {
            if (m_closed) {
                Settle(*f.job, {false, true, "the package system shut down"});
            } else {
                Retry(std::move(f.job), f.why, f.retryable);
            }
        }
        StartJobs();
    });
}

void HttpWorker::CommitBatch() {
    m_store->FinishCommit(m_batchEntries);
    for (size_t i = 0; i < m_batchJobs.size(); ++i) {
        Job& job = *m_batchJobs[i];
        job.Uncount();
        SetBusy(job.request.sha256, false);
        if (m_batchEntries[i].status.ok) {
            job.downloadDone({true, false, {}});
        } else {
            job.downloadDone({false, false, m_batchEntries[i].status.error});
        }
    }
    m_batchJobs.clear();
    m_batchEntries.clear();
}

}  // namespace Packages
