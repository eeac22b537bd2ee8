#pragma once
// HttpWorker: the transfers of the package system, run on the process's one HTTP loop
// (Engine::HttpLoop), plus one commit thread that makes downloaded files durable in batches,
// so that disk flushes never stall the network.
//
// Fetch: a small body into memory (version file, manifest) with a total time limit and a byte
// limit. Download: a package file into its staging file, resumed with Range + If-Range from
// what staging holds, hashed as its bytes arrive (the loop thread hands a copy of each piece to
// the commit thread, which writes it to the staging file: StagingStream; the loop hashes most
// files from the bytes in hand, the commit thread the others as it writes them; nothing is read
// back, and the loop never waits on the file system); when the
// body ends the commit thread checks size, SHA-256 and the package file's index against the
// manifest, starts the file's flush, and later renames it into the cache and records it.
// Failed attempts are retried up to the group's limit, except 4xx answers other than 408 and
// 429 and disk errors. Big transfers abort on low speed instead of a total-time limit.
//
// Commit batches: verified files wait (their flush running in the kernel's workers, FlushQueue)
// until the commit point: no download of the worker is still open (the end of a plan, or of its
// failure), or the batch window has passed, or the batch is full. Then the batch waits for its
// flushes (without blocking the commit thread, which goes on writing), each file is renamed
// into files/, and the whole batch is recorded in one index transaction. The flushes run side
// by side, so the file system commits and flushes the device about once for many files. A row
// therefore always names a flushed, verified file; a file renamed but not recorded (killed
// mid-batch) is re-verified when the cache opens.
//
// Threads: requests come from the main thread; completion callbacks run on the loop thread or
// the commit thread, so callers hand them to the main thread themselves (PackageSystem does).
// Destruction aborts what is running (staging files stay for a resume), commits the verified
// batch and joins the commit thread.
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

class StagingStream;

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
    // Loop thread: a download's last report; it no longer holds back the commit point.
    void Settle(Job& job, DownloadResult result);
    void AbortCancelled();
    void CommitLoop();
    // Commit thread: writes what the transfers handed over; false when nothing had arrived.
    bool WriteArrived();
    // Commit thread: finishes the writes and the hash and checks the package index of files
    // whose body ended; good ones start their flush and join the batch, bad ones go back to the
    // loop for a retry.
    void AddToBatch(std::vector<std::unique_ptr<Job>>& arrived);
    bool AtCommitPoint();  // m_commitMutex held
    void CommitBatch();
    bool IsBusy(const std::string& sha);
    void SetBusy(const std::string& sha, bool busy);

    CacheStore* m_store;
    std::shared_ptr<Engine::HttpLoop> m_loop;
    std::deque<std::unique_ptr<Job>> m_waiting;      // loop thread only
    std::list<std::unique_ptr<Transfer>> m_running;  // loop thread only
    bool m_closed = false;                           // loop thread only: the worker is going away
    // Loop thread only: bytes of the attempts started whose hash the commit thread feeds as it
    // writes them, and of those the loop hashes as they arrive (to share the hashing).
    uint64_t m_writerHashedBytes = 0;
    uint64_t m_loopHashedBytes = 0;

    // Files with a transfer or a commit under way; a second job for one waits (loop and
    // commit threads, guarded by m_busyMutex).
    std::mutex m_busyMutex;
    std::unordered_set<std::string> m_busy;

    // guards m_commits, m_newStreams, m_bytesToWrite, m_openDownloads, m_commitStopping
    std::mutex m_commitMutex;
    std::condition_variable m_commitCv;
    std::deque<std::unique_ptr<Job>> m_commits;              // loop thread -> commit thread: bodies complete
    std::vector<std::weak_ptr<StagingStream>> m_newStreams;  // attempts started, for the writer
    bool m_bytesToWrite = false;                             // new bytes were handed to a stream
    // Downloads asked for that have neither reported back nor reached the commit thread.
    int m_openDownloads = 0;
    bool m_commitStopping = false;
    std::thread m_committer;
    // Commit thread only: the streams of attempts under way, and verified files whose flush has
    // started, waiting for the commit point.
    std::vector<std::weak_ptr<StagingStream>> m_streams;
    std::vector<std::unique_ptr<Job>> m_batchJobs;
    std::vector<CacheStore::CommitEntry> m_batchEntries;
};

}  // namespace Packages
