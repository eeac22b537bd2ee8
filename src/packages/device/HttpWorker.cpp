#include "packages/device/HttpWorker.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "engine/HttpLoop.h"
#include "engine/UnhandledException.h"
#include "packages/FileUtil.h"
#include "packages/device/CacheStore.h"
#include "packages/formats/Sha256.h"

namespace Packages {
namespace {
constexpr size_t kMaxBatch = 64;
constexpr uint64_t kNotifyEvery = 1 << 20;  // the hasher is woken each MiB written
constexpr size_t kHashChunk = 1 << 20;
// How long verified files wait, with their write-back started, before they are flushed while
// other transfers still run.
constexpr std::chrono::milliseconds kFlushDelay{20};
// Test hook (process-wide): the commit batch size to wait for; 0 commits what is waiting.
std::atomic<int> g_testBatch{0};

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) {
        s.remove_suffix(1);
    }
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    return std::string(s);
}

bool IsRetryableStatus(long status) {
    return status == 408 || status == 429 || status >= 500;
}

}  // namespace

// How far the loop thread has written a staging file (loop thread writes, commit thread
// reads). A restart from zero stores written = 0, then bumps epoch, then truncates: a reader
// that sees the same epoch before and after a read knows the bytes it read are final.
struct Staged {
    std::atomic<uint64_t> written{0};
    std::atomic<uint32_t> epoch{0};
    std::atomic<bool> ended{false};     // the transfer failed or was dropped: stop following
    std::atomic<bool> complete{false};  // every byte is written; the file waits for its commit
};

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
    uint64_t counted = 0;  // bytes added to the group's bytesInFlight
    std::shared_ptr<Staged> staged;

    void Count(int64_t delta) {
        if (!group) {
            return;
        }
        group->bytesInFlight.fetch_add(static_cast<uint64_t>(delta));
        counted = static_cast<uint64_t>(static_cast<int64_t>(counted) + delta);
    }
    void Uncount() { Count(-static_cast<int64_t>(counted)); }
};

struct HttpWorker::Transfer {
    std::unique_ptr<Job> job;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;  // fetch
    int fd = -1;
    uint64_t resumeFrom = 0;
    uint64_t received = 0;
    int64_t rangeStart = -1;
    std::string etag, lastModified;
    bool decided = false, tooLong = false, badRange = false, unexpectedStatus = false;
    std::string writeError;
    CacheStore* store = nullptr;
    std::function<void()> notify;  // tells the commit thread there are new bytes to hash

    void RestartFromZero() {
        job->staged->written.store(0);
        job->staged->epoch.fetch_add(1);
        if (::ftruncate(fd, 0) != 0) {
            writeError = std::strerror(errno);
        }
        job->Uncount();
        resumeFrom = 0;
        received = 0;
    }
    void SaveValidator() {
        const std::string& sha = job->request.sha256;
        std::string text;
        if (!etag.empty() && etag.rfind("W/", 0) != 0) {
            text = "etag " + etag + "\n";
        } else if (!lastModified.empty()) {
            text = "last-modified " + lastModified + "\n";
        }
        std::string path = store->StagingMetaPath(sha);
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

// Commit thread: the running hash of one download's staging file.
struct HttpWorker::Follow {
    std::shared_ptr<Staged> staged;
    std::string path;
    int fd = -1;
    Sha256 hash;
    uint64_t hashed = 0;
    uint32_t epoch = 0;
    std::string buffer;
    ~Follow() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Hashes what is written beyond `hashed`, at most `limit` bytes; false when nothing was.
    bool Step(size_t limit) {
        uint32_t e = staged->epoch.load();
        if (e != epoch) {
            hash.Reset();
            hashed = 0;
            epoch = e;
        }
        if (fd < 0) {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        }
        uint64_t written = staged->written.load();
        if (fd < 0 || written <= hashed) {
            return false;
        }
        size_t want = static_cast<size_t>(std::min<uint64_t>(written - hashed, limit));
        if (buffer.size() < want) {
            buffer.resize(want);
        }
        ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(hashed));
        if (n <= 0 || staged->epoch.load() != e) {
            return false;
        }
        hash.Update(buffer.data(), static_cast<size_t>(n));
        hashed += static_cast<uint64_t>(n);
        return true;
    }
};

namespace {
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpWorker::Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        t->rangeStart = -1;
        t->etag.clear();
        t->lastModified.clear();
        return line.size();
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return line.size();
    }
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

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpWorker::Transfer*>(user);
    size_t len = size * count;
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (t->job->isFetch) {
        if (status != 200) {
            return len;  // error bodies are dropped
        }
        if (t->body.size() + len > t->job->maxBytes) {
            t->tooLong = true;
            return 0;
        }
        t->body.append(data, len);
        return len;
    }
    if (!t->decided) {
        if (status == 206) {
            if (t->rangeStart != static_cast<int64_t>(t->resumeFrom)) {
                t->badRange = true;
                return 0;
            }
        } else if (status == 200) {
            // Range ignored, or If-Range found the file changed: the body is the whole file.
            if (t->resumeFrom > 0 || t->received > 0) {
                t->RestartFromZero();
            }
        } else {
            t->unexpectedStatus = true;
            return 0;
        }
        t->SaveValidator();
        t->decided = true;
    }
    uint64_t offset = t->resumeFrom + t->received;
    if (len > t->job->request.size - offset) {
        t->tooLong = true;
        return 0;
    }
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::pwrite(t->fd, data + done, len - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            t->writeError = std::strerror(n < 0 ? errno : ENOSPC);
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    // Start write-back early so the flush at commit has little left to wait for.
    constexpr uint64_t kWritebackChunk = 4 << 20;
    uint64_t end = offset + len;
    if (end / kWritebackChunk != offset / kWritebackChunk) {
        uint64_t from = (offset / kWritebackChunk) * kWritebackChunk;
        ::sync_file_range(t->fd, static_cast<off_t>(from), static_cast<off_t>(end - from),
                          SYNC_FILE_RANGE_WRITE);
    }
    t->received += len;
    t->job->Count(static_cast<int64_t>(len));
    t->job->staged->written.store(end);
    if (t->notify && end / kNotifyEvery != offset / kNotifyEvery) {
        t->notify();
    }
    return len;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<HttpWorker::Transfer*>(user);
    return (t->job->group && t->job->group->cancelled.load()) ? 1 : 0;
}

void CommonOptions(CURL* e, HttpWorker::Transfer* t) {
    curl_easy_setopt(e, CURLOPT_URL, t->job->url.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, t->job->limits.connectTimeoutSeconds);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t);
}
}  // namespace

void HttpWorker::SetCommitBatchForTests(int files) {
    g_testBatch.store(files);
}

HttpWorker::HttpWorker(CacheStore* store) : m_store(store), m_loop(Engine::HttpLoop::Shared()) {
    m_committer = std::thread([this] {
        pthread_setname_np(pthread_self(), "qov-commit");
        Engine::RunReportingUnhandled([this] { CommitLoop(); });
    });
}

HttpWorker::~HttpWorker() {
    // The commit thread ends first (what it still posts to the loop runs before the clean-up
    // below, in posting order); then the loop drops every transfer of this worker.
    {
        std::lock_guard lock(m_commitMutex);
        m_commitStopping = true;
    }
    m_commitCv.notify_all();
    m_committer.join();
    m_loop->Invoke([this] {
        m_closed = true;
        for (auto& t : m_running) {
            m_loop->Remove(t->easy);
            curl_easy_cleanup(t->easy);
            curl_slist_free_all(t->headers);
            if (t->fd >= 0) {
                ::close(t->fd);
            }
            if (t->job->isFetch) {
                t->job->fetchDone({false, 0, {}, "the package system shut down"});
            } else {
                if (t->job->staged) {
                    t->job->staged->ended.store(true);
                }
                t->job->Uncount();
                t->job->downloadDone({false, true, "the package system shut down"});
            }
        }
        m_running.clear();
        for (auto& job : m_waiting) {
            if (job->isFetch) {
                job->fetchDone({false, 0, {}, "the package system shut down"});
            } else {
                job->downloadDone({false, true, "the package system shut down"});
            }
        }
        m_waiting.clear();
    });
    // Verified files that never reached a batch stay in staging for a later resume.
    for (auto& job : m_commits) {
        job->Uncount();
        job->downloadDone({false, true, "the package system shut down"});
    }
}

bool HttpWorker::IsBusy(const std::string& sha) {
    std::lock_guard lock(m_busyMutex);
    return m_busy.count(sha) > 0;
}

void HttpWorker::SetBusy(const std::string& sha, bool busy) {
    std::lock_guard lock(m_busyMutex);
    if (busy) {
        m_busy.insert(sha);
    } else {
        m_busy.erase(sha);
    }
}

void HttpWorker::Fetch(std::string url, double timeoutSeconds, uint64_t maxBytes, TransferLimits limits,
                       std::function<void(FetchResult)> done) {
    auto job = std::make_shared<std::unique_ptr<Job>>(std::make_unique<Job>());
    Job& j = **job;
    j.isFetch = true;
    j.url = std::move(url);
    j.timeoutSeconds = timeoutSeconds;
    j.maxBytes = maxBytes;
    j.limits = limits;
    j.fetchDone = std::move(done);
    m_loop->Post([this, job] {
        if (m_closed) {
            return (*job)->fetchDone({false, 0, {}, "the package system shut down"});
        }
        m_waiting.push_back(std::move(*job));
        StartJobs();
    });
}

void HttpWorker::Download(std::shared_ptr<DownloadGroup> group, DownloadRequest request,
                          std::function<void(DownloadResult)> done) {
    auto job = std::make_shared<std::unique_ptr<Job>>(std::make_unique<Job>());
    Job& j = **job;
    j.group = std::move(group);
    j.request = std::move(request);
    j.url = j.request.url;
    j.limits = j.group->limits;
    j.downloadDone = std::move(done);
    m_loop->Post([this, job] {
        if (m_closed) {
            return (*job)->downloadDone({false, true, "the package system shut down"});
        }
        m_waiting.push_back(std::move(*job));
        StartJobs();
    });
}

void HttpWorker::Cancel(const std::shared_ptr<DownloadGroup>& group) {
    group->cancelled.store(true);
    m_loop->Post([this] {
        if (m_closed) {
            return;
        }
        AbortCancelled();
        StartJobs();
    });
}

void HttpWorker::AbortCancelled() {
    std::vector<Transfer*> cancelled;
    for (auto& t : m_running) {
        if (!t->job->isFetch && t->job->group->cancelled.load()) {
            cancelled.push_back(t.get());
        }
    }
    for (Transfer* t : cancelled) {
        m_loop->Remove(t->easy);
        Finish(t, CURLE_ABORTED_BY_CALLBACK);
    }
}

void HttpWorker::StartJobs() {
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        std::unique_ptr<Job>& job = *it;
        if (!job->isFetch && job->group->cancelled.load()) {
            job->downloadDone({false, true, "cancelled"});
            it = m_waiting.erase(it);
            continue;
        }
        if (!job->isFetch) {
            // One transfer per file, at most maxConcurrent per plan.
            if (job->group->active.load() >= job->group->maxConcurrent || IsBusy(job->request.sha256)) {
                ++it;
                continue;
            }
            job->group->active++;
        }
        std::unique_ptr<Job> taken = std::move(job);
        it = m_waiting.erase(it);
        if (taken->isFetch) {
            StartFetch(std::move(taken));
        } else {
            StartDownload(std::move(taken));
        }
    }
}

void HttpWorker::StartFetch(std::unique_ptr<Job> job) {
    auto t = std::make_unique<Transfer>();
    t->job = std::move(job);
    t->easy = curl_easy_init();
    CURL* e = t->easy;
    CommonOptions(e, t.get());
    t->headers = curl_slist_append(t->headers, "Cache-Control: no-cache");
    t->headers = curl_slist_append(t->headers, "Pragma: no-cache");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(t->job->timeoutSeconds * 1000));
    Transfer* raw = t.get();
    m_running.push_back(std::move(t));
    m_loop->Add(e, [this, raw](int code) { Finish(raw, code); });
}

void HttpWorker::StartDownload(std::unique_ptr<Job> job) {
    const DownloadRequest& r = job->request;
    if (m_store->HasFile(r.sha256)) {
        job->group->active--;
        job->downloadDone({true, false, {}});
        return;
    }
    SetBusy(r.sha256, true);
    auto t = std::make_unique<Transfer>();
    t->store = m_store;
    t->job = std::move(job);
    std::string staging = m_store->StagingPath(t->job->request.sha256);
    t->fd = ::open(staging.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (t->fd < 0) {
        std::string error = "cannot open " + staging + ": " + std::strerror(errno);
        SetBusy(t->job->request.sha256, false);
        t->job->group->active--;
        t->job->downloadDone({false, false, error});
        return;
    }
    struct stat st {};
    ::fstat(t->fd, &st);
    uint64_t have = static_cast<uint64_t>(st.st_size);
    if (have > t->job->request.size) {
        if (::ftruncate(t->fd, 0) != 0) {
            t->writeError = std::strerror(errno);
        }
        have = 0;
    }
    t->resumeFrom = have;
    t->job->Count(static_cast<int64_t>(have));
    t->job->staged = std::make_shared<Staged>();
    t->job->staged->written.store(have);
    {
        auto follow = std::make_unique<Follow>();
        follow->staged = t->job->staged;
        follow->path = staging;
        std::lock_guard lock(m_commitMutex);
        m_newFollows.push_back(std::move(follow));
    }
    t->notify = [this] {
        m_bytesWritten.store(true);
        m_commitCv.notify_one();
    };
    Transfer* raw = t.get();
    m_running.push_back(std::move(t));
    if (have == raw->job->request.size) {
        // Everything is already staged (the process stopped before the commit): verify only.
        Finish(raw, CURLE_OK);
        return;
    }
    raw->easy = curl_easy_init();
    CURL* e = raw->easy;
    CommonOptions(e, raw);
    if (have > 0) {
        std::string range = std::to_string(have) + "-";
        curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
        if (auto meta = FileUtil::ReadFile(m_store->StagingMetaPath(r.sha256), 4096)) {
            size_t space = meta->find(' ');
            if (space != std::string::npos) {
                std::string value = Trim(std::string_view(*meta).substr(space + 1));
                if (!value.empty() && value.find_first_of("\r\n") == std::string::npos) {
                    raw->headers = curl_slist_append(raw->headers, ("If-Range: " + value).c_str());
                }
            }
        }
    }
    if (raw->headers) {
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, raw->headers);
    }
    const TransferLimits& limits = raw->job->limits;
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, raw);
    m_loop->Add(e, [this, raw](int code) { Finish(raw, code); });
}

void HttpWorker::Finish(Transfer* raw, int curlCode) {
    std::unique_ptr<Transfer> t;
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if (it->get() == raw) {
            t = std::move(*it);
            m_running.erase(it);
            break;
        }
    }
    if (!t) {
        return;
    }
    long status = 0;
    if (t->easy) {
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
    }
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
    group.active--;
    const DownloadRequest& req = t->job->request;
    // Until the commit thread has the whole file, the hash it follows stays open.
    auto endFollow = [&] {
        if (t->job->staged) {
            t->job->staged->ended.store(true);
        }
    };
    std::string staging = m_store->StagingPath(req.sha256);
    auto dropStaging = [&] {
        ::unlink(staging.c_str());
        ::unlink(m_store->StagingMetaPath(req.sha256).c_str());
        t->job->Uncount();
    };
    if (group.cancelled.load()) {
        endFollow();
        t->job->Uncount();
        SetBusy(req.sha256, false);
        t->job->downloadDone({false, true, "cancelled"});
        StartJobs();
        return;
    }
    std::string error;
    bool retryable = true;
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
        error = "body ended at " + std::to_string(t->resumeFrom + t->received) + " of " +
                std::to_string(req.size) + " bytes";
    } else {
        // Complete: the commit thread verifies and commits it; the file stays busy until then.
        t->job->staged->complete.store(true);
        {
            std::lock_guard lock(m_commitMutex);
            m_commits.push_back(std::move(t->job));
        }
        m_commitCv.notify_one();
        StartJobs();
        return;
    }
    endFollow();
    t->job->Uncount();
    SetBusy(req.sha256, false);
    Retry(std::move(t->job), error, retryable);
    StartJobs();
}

void HttpWorker::Retry(std::unique_ptr<Job> job, const std::string& error, bool retryable) {
    job->attempts++;
    if (retryable && job->attempts < job->group->attemptsPerFile && !job->group->cancelled.load()) {
        m_waiting.push_back(std::move(job));
        return;
    }
    job->downloadDone({false, false, error});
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
