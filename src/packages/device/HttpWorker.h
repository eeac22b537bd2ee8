#pragma once
// HttpWorker: the transfers of the package system, run on the process's one HTTP loop
// (Engine::HttpLoop), plus one commit thread that verifies downloaded files and makes them
// durable in batches, so that hashing and disk flushes never stall the network.
//
// Fetch: a small body into memory (version file, manifest) with a total time limit and a byte
// limit. Download: a package file into its staging file, resumed with Range + If-Range from
// what staging holds, then on the commit thread checked (size, SHA-256, the package file's
// index against the manifest's entries), flushed, renamed into the cache and recorded; failed
// attempts are retried up to the group's limit, except 4xx answers other than 408 and 429.
// Big transfers abort on low speed instead of a total-time limit.
//
// Hashing follows the transfer: while a file downloads, the commit thread hashes the bytes the
// loop thread has written so far (from the page cache), so that little is left when the body
// ends. Commit batches: the commit thread takes every complete file waiting, finishes and
// checks its hash and index, starts write-back of all, flushes each, renames each into files/
// and records the whole batch in one index transaction. A row therefore always names a flushed, verified
// file; a file renamed but not recorded (killed mid-batch) is re-verified when the cache opens.
//
// Threads: requests come from the main thread; completion callbacks run on the loop thread or
// the commit thread, so callers hand them to the main thread themselves (PackageSystem does).
// Destruction aborts what is running (staging files stay for a resume) and joins the commit
// thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "packages/device/CacheStore.h"
#include "packages/formats/PackageFile.h"

namespace Engine {
class HttpLoop;
}

namespace Packages {

struct TransferLimits {
    long connectTimeoutSeconds = 10;
    long lowSpeedBytesPerSecond = 1024;  // abort below this rate ...
    long lowSpeedSeconds = 15;           // ... sustained for this long
};

struct FetchResult {
    bool ok = false;
    long httpStatus = 0;
    std::string body;
    std::string error;
};

struct DownloadResult {
    bool ok = false;
    bool cancelled = false;
    std::string error;
};

// Shared by the downloads of one plan: concurrency, attempts, progress and cancellation.
// Fields are touched by the main thread, the loop thread and the commit thread (atomics).
struct DownloadGroup {
    int maxConcurrent = 10;
    int attemptsPerFile = 4;  // first attempt plus retries
    TransferLimits limits;
    std::atomic<uint64_t> bytesInFlight{0};  // staging bytes of files not yet committed
    std::atomic<bool> cancelled{false};
    std::atomic<int> active{0};  // transfers running
};

struct DownloadRequest {
    std::string url;
    std::string name;
    std::string sha256;
    uint64_t size = 0;
    // Entries the package file's index must list (location, type and size; offset unused).
    std::vector<PackageFileEntry> entries;
};

class HttpWorker {
public:
    explicit HttpWorker(CacheStore* store);
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    void Fetch(std::string url, double timeoutSeconds, uint64_t maxBytes, TransferLimits limits,
               std::function<void(FetchResult)> done);
    void Download(std::shared_ptr<DownloadGroup> group, DownloadRequest request,
                  std::function<void(DownloadResult)> done);
    // Aborts the running transfers of the group and drops its waiting ones (each reports cancelled).
    void Cancel(const std::shared_ptr<DownloadGroup>& group);

    // Test hook: the commit thread waits (up to a few seconds) until this many verified files
    // are waiting before it commits, so a test can stop the process in the middle of a batch.
    static void SetCommitBatchForTests(int files);

    // Internal records of the loop thread (public for its C callbacks).
    struct Transfer;
    struct Job;

private:
    void StartJobs();
    void StartFetch(std::unique_ptr<Job> job);
    void StartDownload(std::unique_ptr<Job> job);
    void Finish(Transfer* t, int curlCode);
    void Retry(std::unique_ptr<Job> job, const std::string& error, bool retryable);
    void AbortCancelled();
    struct Follow;
    void CommitLoop();
    void VerifyBatch(std::vector<std::unique_ptr<Job>>& batch, std::vector<std::unique_ptr<Follow>>& follows);
    void FlushPending();
    std::string FinishVerify(Job& job, std::vector<std::unique_ptr<Follow>>& follows);
    bool IsBusy(const std::string& sha);
    void SetBusy(const std::string& sha, bool busy);

    CacheStore* m_store;
    std::shared_ptr<Engine::HttpLoop> m_loop;
    std::deque<std::unique_ptr<Job>> m_waiting;      // loop thread only
    std::list<std::unique_ptr<Transfer>> m_running;  // loop thread only
    bool m_closed = false;                           // loop thread only: the worker is going away

    // Files with a transfer or a commit under way; a second job for one waits (loop and
    // commit threads, guarded by m_busyMutex).
    std::mutex m_busyMutex;
    std::unordered_set<std::string> m_busy;

    std::mutex m_commitMutex;  // guards m_commits, m_newFollows, m_commitStopping
    std::condition_variable m_commitCv;
    std::deque<std::unique_ptr<Job>> m_commits;
    std::vector<std::unique_ptr<Follow>> m_newFollows;  // downloads started, for the hasher
    std::atomic<bool> m_bytesWritten{false};            // new staged bytes to hash
    bool m_commitStopping = false;
    std::thread m_committer;
    // Commit thread only: verified files whose write-back has started, waiting for their flush.
    std::vector<std::unique_ptr<Job>> m_flushJobs;
    std::vector<CacheStore::CommitEntry> m_flushEntries;
};

}  // namespace Packages
