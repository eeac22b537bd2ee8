#pragma once
// HttpWorker: every transfer of the package system on one libcurl multi handle, driven by one
// worker thread, plus one commit thread that flushes verified files and renames them into the
// cache so that disk syncs never stall the network.
//
// Fetch: a small body into memory (version file, manifest) with a total time limit and a byte
// limit. Download: a package file into its staging file, hashed while written, resumed with
// Range + If-Range from what staging holds, verified (size and SHA-256) and committed; failed
// attempts are retried in the worker up to the group's limit, except 4xx answers other than
// 408 and 429. Big transfers abort on low speed instead of a total-time limit.
//
// Threads: requests come from the main thread; completion callbacks run on the worker or the
// commit thread, so callers hand them to the main thread themselves (PackageSystem does).
// Destruction aborts what is running and joins both threads.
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

namespace Packages {

class CacheStore;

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
// Fields are touched by the main thread and the worker thread (atomics).
struct DownloadGroup {
    int maxConcurrent = 10;
    int attemptsPerFile = 4;  // first attempt plus retries
    TransferLimits limits;
    std::atomic<uint64_t> bytesInFlight{0};  // staging bytes of files not yet committed
    std::atomic<bool> cancelled{false};
    int active = 0;  // worker thread only
};

struct DownloadRequest {
    std::string url;
    std::string name;
    std::string sha256;
    uint64_t size = 0;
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

    // Internal records of the worker thread (public for its C callbacks).
    struct Transfer;
    struct Job;

private:
    void WorkerLoop();
    void CommitLoop();
    void StartJobs();
    bool StartDownload(std::unique_ptr<Job>& job);
    void Finish(Transfer* t, int curlCode);
    void Retry(std::unique_ptr<Job> job, const std::string& error, bool retryable);
    void Wake();

    CacheStore* m_store;
    void* m_multi = nullptr;
    std::mutex m_mutex;  // guards m_incoming, m_stopping
    std::deque<std::unique_ptr<Job>> m_incoming;
    std::deque<std::unique_ptr<Job>> m_waiting;        // worker thread only
    std::list<std::unique_ptr<Transfer>> m_running;    // worker thread only
    bool m_stopping = false;
    std::thread m_worker;

    struct CommitItem {
        DownloadRequest request;
        std::shared_ptr<DownloadGroup> group;
        std::function<void(DownloadResult)> done;
    };
    // Files with a transfer or a commit under way; a second job for one waits (worker and
    // commit threads, guarded by m_busyMutex).
    std::mutex m_busyMutex;
    std::unordered_set<std::string> m_busy;
    bool IsBusy(const std::string& sha);
    void SetBusy(const std::string& sha, bool busy);

    std::mutex m_commitMutex;  // guards m_commits, m_commitStopping
    std::condition_variable m_commitCv;
    std::deque<CommitItem> m_commits;
    bool m_commitStopping = false;
    std::thread m_committer;
};

}  // namespace Packages
