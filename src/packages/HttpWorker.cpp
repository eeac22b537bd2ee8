/*
 * Runs HTTP transfers on one worker thread through a single curl multi handle, and cache commits
 * on a second thread. Callers queue a job under m_mutex and wake the worker, which owns the
 * waiting and running lists and so uses them without a lock. A fetch collects its body in memory;
 * a download writes to a staging file and hashes as it goes. Finish judges each ended transfer and
 * fails it, requeues it or passes it to the commit thread. A digest stays busy from start to
 * commit, so two jobs never write one staging file. Result callbacks run on these threads, not on
 * the caller's.
 */
#include "packages/HttpWorker.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>

#include "packages/CacheStore.h"
#include "packages/FileUtil.h"
#include "packages/Sha256.h"

namespace Packages {
namespace {
// Shared by all workers in the process, because curl's global setup should run once, before the
// first handle is made.
std::once_flag g_curlInit;

// HTTP header names ignore case, so OnHeader compares them in lower case. The cast to unsigned
// char is needed because tolower is undefined for negative values.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return std::string(s);
}

// Tells passing failures from lasting ones: 503 is worth another attempt, 404 is not.
bool IsRetryableStatus(long status) { return status == 408 || status == 429 || status >= 500; }
}  // namespace

// One request, either a fetch or a download as isFetch says; a fetch has no group. It outlives a
// single attempt: Retry puts the same Job back in the queue with its attempts count.
struct HttpWorker::Job {
    bool isFetch = false;
    // fetch
    std::string url;
    double timeoutSeconds = 30;
    uint64_t maxBytes = 0;
    TransferLimits limits;
    std::function<void(FetchResult)> fetchDone;
    // download
    std::shared_ptr<DownloadGroup> group;
    DownloadRequest request;
    std::function<void(DownloadResult)> downloadDone;
    int attempts = 0;
};

// The state of one attempt at a Job. Curl holds its address as the callback argument, so it lives
// behind a unique_ptr and must not move or die before the easy handle is cleaned up.
struct HttpWorker::Transfer {
    std::unique_ptr<Job> job;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;  // fetch
    int fd = -1;
    // Covers the staging file from byte 0 to resumeFrom + received, not just what this attempt
    // received.
    Sha256 hash;
    // Offset in the staging file at which this attempt's body begins.
    uint64_t resumeFrom = 0;
    uint64_t received = 0;
    uint64_t counted = 0;  // bytes added to the group's bytesInFlight
    // First byte named by Content-Range: -1 when the header is absent, -2 when it cannot be read.
    // Neither can equal resumeFrom, so both fail the check in OnWrite.
    int64_t rangeStart = -1;
    std::string etag, lastModified;
    // A write callback can only tell curl to stop, not why. The last three flags carry the reason
    // over to Finish; decided marks that the response status has been judged.
    bool decided = false, tooLong = false, badRange = false, unexpectedStatus = false;
    std::string writeError;
    CacheStore* store = nullptr;

    // Keeps the group's total and this transfer's own share in step. A negative delta becomes a
    // huge unsigned number whose addition wraps: with 800 in flight, -500 leaves 300.
    void Count(int64_t delta) {
        if (!job->group) return;
        job->group->bytesInFlight.fetch_add(static_cast<uint64_t>(delta));
        counted = static_cast<uint64_t>(static_cast<int64_t>(counted) + delta);
    }
    // File, hash and counters have to go back together, otherwise the digest would cover bytes
    // that are no longer in the file. Writes use explicit offsets, so the file position needs no
    // reset.
    void RestartFromZero() {
        if (::ftruncate(fd, 0) != 0) writeError = std::strerror(errno);
        hash.Reset();
        Count(-static_cast<int64_t>(counted));
        resumeFrom = 0;
        received = 0;
    }
    // Stores the value that a later resume sends as If-Range. A weak ETag (W/ prefix) is passed
    // over, since If-Range needs a strong one, and Last-Modified is used if present.
    void SaveValidator() {
        const std::string& sha = job->request.sha256;
        std::string text;
        if (!etag.empty() && etag.rfind("W/", 0) != 0) {
            text = "etag " + etag + "\n";
        } else if (!lastModified.empty()) {
            text = "last-modified " + lastModified + "\n";
        }
        std::string path = store->StagingMetaPath(sha);
        // With no usable validator the old .meta file must go, or a resume would send one that
        // belongs to an earlier response.
        if (text.empty()) {
            ::unlink(path.c_str());
            return;
        }
        int mfd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (mfd >= 0) {
            ssize_t n = ::write(mfd, text.data(), text.size());
            (void)n;
            ::close(mfd);
        }
    }
};

namespace {
// Curl calls this once per header line and aborts the transfer unless the full length is returned.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpWorker::Transfer*>(user);
    std::string_view line(data, size * count);
    // A status line starts a new response, possibly after an interim one, so values from the
    // previous response must not carry over.
    if (line.rfind("HTTP/", 0) == 0) {
        t->rangeStart = -1;
        t->etag.clear();
        t->lastModified.clear();
        return line.size();
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return line.size();
    std::string name = Lower(line.substr(0, colon));
    std::string value = Trim(line.substr(colon + 1));
    if (name == "etag") {
        t->etag = value;
    } else if (name == "last-modified") {
        t->lastModified = value;
    } else if (name == "content-range") {
        // "bytes <first>-<last>/<total>"
        if (value.rfind("bytes ", 0) == 0) {
            try {
                t->rangeStart = std::stoll(value.substr(6));
            } catch (...) {
                t->rangeStart = -2;
            }
        }
    }
    return line.size();
}

// Returning less than len makes curl abort with a write error; Finish then looks at the flags set
// here to name the real cause.
size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpWorker::Transfer*>(user);
    size_t len = size * count;
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (t->job->isFetch) {
        // Claiming the bytes as consumed lets the transfer end normally, so Finish reports the
        // HTTP status and not a write error.
        if (status != 200) return len;  // error bodies are dropped
        // Tested before the append, so the body never grows past maxBytes; exactly maxBytes is
        // still accepted.
        if (t->body.size() + len > t->job->maxBytes) {
            t->tooLong = true;
            return 0;
        }
        t->body.append(data, len);
        return len;
    }
    // Runs on the first chunk only, before a byte is written, because the status decides where the
    // body belongs in the file.
    if (!t->decided) {
        if (status == 206) {
            // A part that starts elsewhere would be written at the wrong offset. A 206 without
            // Content-Range fails too, as rangeStart is then -1.
            if (t->rangeStart != static_cast<int64_t>(t->resumeFrom)) {
                t->badRange = true;
                return 0;
            }
        } else if (status == 200) {
            // Range ignored, or If-Range found the file changed: the body is the whole file.
            if (t->resumeFrom > 0 || t->received > 0) t->RestartFromZero();
        } else {
            t->unexpectedStatus = true;
            return 0;
        }
        t->SaveValidator();
        t->decided = true;
    }
    uint64_t offset = t->resumeFrom + t->received;
    // With size 1000, resumeFrom 600 and received 300 the offset is 900: a chunk of 100 bytes
    // fits, one of 101 is refused whole.
    if (offset + len > t->job->request.size) {
        t->tooLong = true;
        return 0;
    }
    size_t done = 0;
    // pwrite may take fewer bytes than asked or be interrupted, so it repeats until the chunk is
    // complete.
    while (done < len) {
        ssize_t n = ::pwrite(t->fd, data + done, len - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            t->writeError = std::strerror(n < 0 ? errno : ENOSPC);
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    // Hash and counters advance only after the whole chunk is written. If a write fails midway,
    // the extra bytes in the file do no harm to a later resume, which hashes the file afresh.
    t->hash.Update(data, len);
    t->received += len;
    t->Count(static_cast<int64_t>(len));
    return len;
}

// A non-zero result aborts the transfer. Curl calls this even while no data arrives, so a stalled
// download can be cancelled too.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<HttpWorker::Transfer*>(user);
    return (t->job->group && t->job->group->cancelled.load()) ? 1 : 0;
}
}  // namespace

HttpWorker::HttpWorker(CacheStore* store) : m_store(store) {
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    curl_multi_setopt(static_cast<CURLM*>(m_multi), CURLMOPT_MAXCONNECTS, 32L);
    // The threads start last because both use m_multi, the committer through Wake.
    m_worker = std::thread([this] { WorkerLoop(); });
    m_committer = std::thread([this] { CommitLoop(); });
}

// The worker stops first because it feeds the commit queue; the committer then empties that queue
// before it ends. The multi handle goes last, since CommitLoop still calls Wake on it.
HttpWorker::~HttpWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    Wake();
    m_worker.join();
    {
        std::lock_guard lock(m_commitMutex);
        m_commitStopping = true;
    }
    m_commitCv.notify_all();
    m_committer.join();
    curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

bool HttpWorker::IsBusy(const std::string& sha) {
    std::lock_guard lock(m_busyMutex);
    return m_busy.count(sha) > 0;
}

// Set on the worker thread and cleared there or on the commit thread, hence a mutex of its own.
void HttpWorker::SetBusy(const std::string& sha, bool busy) {
    std::lock_guard lock(m_busyMutex);
    if (busy) {
        m_busy.insert(sha);
    } else {
        m_busy.erase(sha);
    }
}

// curl_multi_wakeup may be called from any thread. A wake-up sent while the worker is not polling
// makes its next poll return at once, so it is not lost.
void HttpWorker::Wake() { curl_multi_wakeup(static_cast<CURLM*>(m_multi)); }

void HttpWorker::Fetch(std::string url, double timeoutSeconds, uint64_t maxBytes, TransferLimits limits,
                       std::function<void(FetchResult)> done) {
    auto job = std::make_unique<Job>();
    job->isFetch = true;
    job->url = std::move(url);
    job->timeoutSeconds = timeoutSeconds;
    job->maxBytes = maxBytes;
    job->limits = limits;
    job->fetchDone = std::move(done);
    {
        std::lock_guard lock(m_mutex);
        m_incoming.push_back(std::move(job));
    }
    Wake();
}

// The group must not be null: its limits are read here, and its concurrency and attempt limits
// later.
void HttpWorker::Download(std::shared_ptr<DownloadGroup> group, DownloadRequest request,
                          std::function<void(DownloadResult)> done) {
    auto job = std::make_unique<Job>();
    job->group = std::move(group);
    job->request = std::move(request);
    job->url = job->request.url;
    job->limits = job->group->limits;
    job->downloadDone = std::move(done);
    {
        std::lock_guard lock(m_mutex);
        m_incoming.push_back(std::move(job));
    }
    Wake();
}

// Only sets a flag. StartJobs, OnProgress and Finish notice it on the worker thread, and the
// staged bytes stay for a later resume. A file already in the commit queue is still committed.
void HttpWorker::Cancel(const std::shared_ptr<DownloadGroup>& group) {
    group->cancelled.store(true);
    Wake();
}

void HttpWorker::WorkerLoop() {
    auto& running = m_running;
    auto* multi = static_cast<CURLM*>(m_multi);
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) break;
            // Jobs are moved out under the lock but started after it is released, so a result
            // callback can call Fetch or Download without deadlocking on m_mutex.
            while (!m_incoming.empty()) {
                m_waiting.push_back(std::move(m_incoming.front()));
                m_incoming.pop_front();
            }
        }
        StartJobs();
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
            // Copied before Finish, because msg is no longer valid once the handle is removed from
            // the multi.
            int code = msg->data.result;
            Finish(t, code);
        }
        // Sleeps until a socket is ready, Wake is called or 100 ms have passed.
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // Shutting down: abort what runs; staging files stay for a later resume.
    for (auto& t : running) {
        curl_multi_remove_handle(multi, t->easy);
        curl_easy_cleanup(t->easy);
        curl_slist_free_all(t->headers);
        if (t->fd >= 0) ::close(t->fd);
        if (t->job->isFetch) {
            t->job->fetchDone({false, 0, {}, "the package system shut down"});
        } else {
            t->Count(-static_cast<int64_t>(t->counted));
            t->job->downloadDone({false, true, "the package system shut down"});
        }
    }
    running.clear();
    for (auto& job : m_waiting) {
        if (job->isFetch) {
            job->fetchDone({false, 0, {}, "the package system shut down"});
        } else {
            job->downloadDone({false, true, "the package system shut down"});
        }
    }
    m_waiting.clear();
}

// Goes through the waiting jobs in order and starts each one that may run. A blocked download is
// stepped over, so it does not hold up other groups. Fetches are not subject to a group's limit.
void HttpWorker::StartJobs() {
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        std::unique_ptr<Job>& job = *it;
        if (!job->isFetch && job->group->cancelled.load()) {
            job->downloadDone({false, true, "cancelled"});
            it = m_waiting.erase(it);
            continue;
        }
        if (!job->isFetch && (job->group->active >= job->group->maxConcurrent || IsBusy(job->request.sha256))) {
            ++it;
            continue;
        }
        // job refers to the list element, so the pointer has to be moved out before erase destroys
        // it.
        std::unique_ptr<Job> taken = std::move(job);
        it = m_waiting.erase(it);
        if (taken->isFetch) {
            auto t = std::make_unique<Transfer>();
            t->job = std::move(taken);
            t->easy = curl_easy_init();
            CURL* e = t->easy;
            curl_easy_setopt(e, CURLOPT_URL, t->job->url.c_str());
            t->headers = curl_slist_append(t->headers, "Cache-Control: no-cache");
            t->headers = curl_slist_append(t->headers, "Pragma: no-cache");
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
            // Caps the whole fetch, connecting included: 30 seconds become 30000 ms. Downloads
            // have no such total, only a minimum speed.
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(t->job->timeoutSeconds * 1000));
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, t->job->limits.connectTimeoutSeconds);
            // Keeps curl from using signals for timeouts, which is not safe in a program with
            // several threads.
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);
            curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
            curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
            curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
            curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
            curl_multi_add_handle(static_cast<CURLM*>(m_multi), e);
            m_running.push_back(std::move(t));
        } else {
            StartDownload(taken);
        }
    }
}

// Opens the staging file, hashes what it already holds and requests the rest. Gives false only
// when the file cannot be opened.
bool HttpWorker::StartDownload(std::unique_ptr<Job>& job) {
    // Stays valid after job is moved into the Transfer, because the Job object itself does not
    // change its place.
    const DownloadRequest& r = job->request;
    // Also ends a second job for the same digest that waited while the first one was busy.
    if (m_store->HasFile(r.sha256)) {
        job->downloadDone({true, false, {}});
        return true;
    }
    SetBusy(r.sha256, true);
    auto t = std::make_unique<Transfer>();
    t->store = m_store;
    t->job = std::move(job);
    std::string staging = m_store->StagingPath(t->job->request.sha256);
    // No O_TRUNC: bytes left by an earlier attempt are what a resume builds on.
    t->fd = ::open(staging.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (t->fd < 0) {
        std::string error = "cannot open " + staging + ": " + std::strerror(errno);
        SetBusy(t->job->request.sha256, false);
        t->job->downloadDone({false, false, error});
        return false;
    }
    struct stat st {};
    ::fstat(t->fd, &st);
    uint64_t have = static_cast<uint64_t>(st.st_size);
    // More bytes than the expected size cannot be a valid beginning of the file, so the download
    // starts over.
    if (have > r.size) {
        if (::ftruncate(t->fd, 0) != 0) have = 0;
        have = 0;
    }
    if (have > 0) {
        // Resume: the hash must cover the bytes already in staging.
        std::string buffer(1 << 16, '\0');
        uint64_t done = 0;
        // Reads in 64 KiB steps: 100000 staged bytes take one read of 65536 and one of 34464.
        while (done < have) {
            ssize_t n = ::pread(t->fd, buffer.data(), std::min<uint64_t>(buffer.size(), have - done),
                                static_cast<off_t>(done));
            if (n <= 0) break;
            t->hash.Update(buffer.data(), static_cast<size_t>(n));
            done += static_cast<uint64_t>(n);
        }
        if (done != have) {
            t->RestartFromZero();
            have = 0;
        }
    }
    // Counted only after the file is open, so the failure exit above has nothing to undo. Finish
    // takes it back.
    t->job->group->active++;
    t->resumeFrom = have;
    t->Count(static_cast<int64_t>(have));
    // A file of size 0 takes this path too, with nothing staged and no request sent.
    if (have == r.size) {
        // Everything is already staged (the process stopped before the commit): verify only.
        Finish(t.release(), CURLE_OK);
        return true;
    }
    t->easy = curl_easy_init();
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, t->job->url.c_str());
    if (have > 0) {
        // "500-" asks for everything from byte 500 on. Curl copies the string, so a local is
        // enough.
        std::string range = std::to_string(have) + "-";
        curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
        if (auto meta = FileUtil::ReadFile(m_store->StagingMetaPath(r.sha256), 4096)) {
            // Splits at the first space only, since a Last-Modified date contains more of them:
            // the line etag "abc" yields "abc" with its quotes.
            size_t space = meta->find(' ');
            if (space != std::string::npos) {
                std::string value = Trim(std::string_view(*meta).substr(space + 1));
                // A line break inside the value would split the request header.
                if (!value.empty() && value.find_first_of("\r\n") == std::string::npos) {
                    t->headers = curl_slist_append(t->headers, ("If-Range: " + value).c_str());
                }
            }
        }
    }
    if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    const TransferLimits& limits = t->job->limits;
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    // Ends a download that stays below this rate for lowSpeedSeconds, so a large file may take
    // long as long as it keeps moving.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    // Progress calls are off by default; without this line OnProgress would never run and a cancel
    // could not stop the transfer.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_multi_add_handle(static_cast<CURLM*>(m_multi), e);
    m_running.push_back(std::move(t));
    return true;
}

// Takes ownership of an ended transfer, releases its curl handle and file, and settles the job.
// raw is either an entry of m_running or a pointer that StartDownload has released.
void HttpWorker::Finish(Transfer* raw, int curlCode) {
    std::unique_ptr<Transfer> t;
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if (it->get() == raw) {
            t = std::move(*it);
            m_running.erase(it);
            break;
        }
    }
    if (!t) t.reset(raw);  // verified from staging without a transfer
    long status = 0;
    if (t->easy) {
        // The status has to be read before the handle is cleaned up. It stays 0 when there was no
        // transfer.
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(static_cast<CURLM*>(m_multi), t->easy);
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
    }
    // Curl does not copy the header list, so it is freed only after the handle that used it.
    curl_slist_free_all(t->headers);
    t->headers = nullptr;
    auto code = static_cast<CURLcode>(curlCode);

    if (t->job->isFetch) {
        FetchResult r;
        r.httpStatus = status;
        if (t->tooLong) {
            r.error = "response is larger than " + std::to_string(t->job->maxBytes) + " bytes";
        } else if (code != CURLE_OK) {
            r.error = std::string(curl_easy_strerror(code)) + " (" + t->job->url + ")";
        } else if (status != 200) {
            r.error = "HTTP " + std::to_string(status) + " for " + t->job->url;
        } else {
            r.ok = true;
            r.body = std::move(t->body);
        }
        t->job->fetchDone(std::move(r));
        return;
    }

    if (t->fd >= 0) {
        ::close(t->fd);
        t->fd = -1;
    }
    DownloadGroup& group = *t->job->group;
    // Frees the slot already here, so a file waiting for its commit does not count against
    // maxConcurrent.
    group.active--;
    const DownloadRequest& req = t->job->request;
    std::string staging = m_store->StagingPath(req.sha256);
    // For staged bytes that no resume can build on. The errors below that do not call it keep the
    // file, and the next attempt continues from there.
    auto dropStaging = [&] {
        ::unlink(staging.c_str());
        ::unlink(m_store->StagingMetaPath(req.sha256).c_str());
        t->Count(-static_cast<int64_t>(t->counted));
    };
    if (group.cancelled.load()) {
        t->Count(-static_cast<int64_t>(t->counted));
        SetBusy(req.sha256, false);
        t->job->downloadDone({false, true, "cancelled"});
        return;
    }
    std::string error;
    bool retryable = true;
    // The order matters: a stop from OnWrite also shows up as a curl error, so its specific
    // reasons are tested before the general code.
    if (!t->writeError.empty()) {
        error = "cannot write the staging file: " + t->writeError;
        retryable = false;
    } else if (t->tooLong) {
        dropStaging();
        error = "server sent more bytes than the manifest's size " + std::to_string(req.size);
    } else if (t->badRange) {
        dropStaging();
        error = "server answered a range that was not asked for";
    } else if (status == 416) {
        // The next attempt then finds an empty staging file and sends no Range header.
        dropStaging();
        error = "HTTP 416 (range not satisfiable)";
    } else if (status >= 400) {
        error = "HTTP " + std::to_string(status);
        retryable = IsRetryableStatus(status);
    } else if (code != CURLE_OK) {
        error = curl_easy_strerror(code);
    } else if (t->unexpectedStatus || (status != 0 && status != 200 && status != 206)) {
        error = "unexpected HTTP " + std::to_string(status);
    } else if (t->resumeFrom + t->received < req.size) {
        error = "body ended at " + std::to_string(t->resumeFrom + t->received) + " of " + std::to_string(req.size) +
                " bytes";
    } else if (t->hash.FinalHex() != req.sha256) {
        dropStaging();
        error = "SHA-256 of the downloaded bytes does not match the manifest";
    } else {
        {
            std::lock_guard lock(m_commitMutex);
            // Returns without clearing the busy mark or the byte count; CommitLoop does both once
            // the file is in place.
            m_commits.push_back({req, t->job->group, std::move(t->job->downloadDone)});
        }
        m_commitCv.notify_one();
        return;
    }
    t->Count(-static_cast<int64_t>(t->counted));
    SetBusy(req.sha256, false);
    Retry(std::move(t->job), error, retryable);
}

// Requeues at the end of the waiting list without a delay. With attemptsPerFile 3, the first two
// failures are tried again and the third is reported.
void HttpWorker::Retry(std::unique_ptr<Job> job, const std::string& error, bool retryable) {
    job->attempts++;
    if (retryable && job->attempts < job->group->attemptsPerFile && !job->group->cancelled.load()) {
        m_waiting.push_back(std::move(job));
        return;
    }
    job->downloadDone({false, false, error});
}

void HttpWorker::CommitLoop() {
    for (;;) {
        CommitItem item;
        {
            std::unique_lock lock(m_commitMutex);
            m_commitCv.wait(lock, [this] { return m_commitStopping || !m_commits.empty(); });
            // Reached with an empty queue only when stopping, so commits queued before the
            // shutdown are still carried out.
            if (m_commits.empty()) return;
            item = std::move(m_commits.front());
            m_commits.pop_front();
        }
        Status s = m_store->HasFile(item.request.sha256)
                       ? Status::Success()
                       : m_store->CommitFile(item.request.sha256, item.request.name, item.request.size);
        // The transfer's whole share: Finish queues a commit only when resumeFrom + received has
        // reached request.size.
        item.group->bytesInFlight.fetch_sub(item.request.size);
        // Cleared only after CommitFile, or a new job could open the staging path while it is
        // being renamed. Wake then lets waiting jobs for this digest start at once.
        SetBusy(item.request.sha256, false);
        Wake();
        if (s.ok) {
            item.done({true, false, {}});
        } else {
            item.done({false, false, s.error});
        }
    }
}

}  // namespace Packages
