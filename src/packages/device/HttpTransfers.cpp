// HttpWorker's transfers on the loop thread: the curl callbacks (headers, body into the staging
// file, cancellation), the start of a fetch or a download (resumed from staging), and what an
// ended transfer means (hand-over to the commit thread, a retry, or a failure).
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/HttpLoop.h"
#include "packages/FileUtil.h"
#include "packages/device/HttpWorker.h"
#include "packages/device/HttpWorkerRecords.h"

namespace Packages {
namespace {
constexpr uint64_t kWakeEvery = 1 << 20;  // the commit thread is woken each MiB to write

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
    if (t->job->stream->Failed()) {
        t->writeError = t->job->stream->Error();
        return 0;
    }
    // Copied (and, for most files, hashed here from the bytes in hand); the commit thread writes
    // the copy to the staging file, so the loop never waits on the file system, and nothing is
    // read back.
    t->job->stream->Push(data, len);
    t->unannounced += len;
    if (t->unannounced >= kWakeEvery && t->wake) {
        t->unannounced = 0;
        t->wake();
    }
    t->received += len;
    t->job->Count(static_cast<int64_t>(len));
    return len;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<HttpWorker::Transfer*>(user);
    return (t->job->group && t->job->group->cancelled.load()) ? 1 : 0;
}

// Hashes the first `size` bytes of a staging file (a resume) into its stream; false when they
// cannot be read.
bool SeedStaged(int fd, uint64_t size, StagingStream& stream) {
    std::string buffer(std::min<uint64_t>(size, 1 << 20), '\0');
    for (uint64_t at = 0; at < size;) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(size - at, buffer.size()));
        ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        stream.Seed(buffer.data(), static_cast<size_t>(n));
        at += static_cast<uint64_t>(n);
    }
    return true;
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
        Settle(*job, {true, false, {}});
        return;
    }
    SetBusy(r.sha256, true);
    auto t = std::make_unique<Transfer>();
    t->store = m_store;
    t->job = std::move(job);
    std::string staging = m_store->StagingPath(t->job->request.sha256);
    // Only a staging file that exists is opened here (a resume); a new one is created by the
    // stream's writer with its first bytes, so the loop never waits on the file system's journal.
    int fd = ::open(staging.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) {
        std::string error = "cannot open " + staging + ": " + std::strerror(errno);
        SetBusy(t->job->request.sha256, false);
        t->job->group->active--;
        Settle(*t->job, {false, false, error});
        return;
    }
    uint64_t have = 0;
    if (struct stat st{}; fd >= 0 && ::fstat(fd, &st) == 0) {
        have = static_cast<uint64_t>(st.st_size);
    }
    // The stream of this attempt owns the file; its hash starts from what staging holds (a
    // resume): read once, here. The commit thread hashes about a quarter of the bytes (whole
    // files, as they start) while it writes them, the loop the rest as they arrive, so that
    // neither thread alone sets the pace.
    const uint64_t size = t->job->request.size;
    const uint64_t toFetch = have > size ? size : size - have;  // more than the file: restarted
    const bool writerHashes = m_writerHashedBytes * 3 < m_loopHashedBytes;
    (writerHashes ? m_writerHashedBytes : m_loopHashedBytes) += toFetch;
    t->job->stream = std::make_shared<StagingStream>(staging, fd, writerHashes);
    if (have > size || (have > 0 && !SeedStaged(fd, have, *t->job->stream))) {
        if (!t->job->stream->Restart()) {
            t->writeError = t->job->stream->Error();
        }
        have = 0;
    }
    {
        std::lock_guard lock(m_commitMutex);
        m_newStreams.push_back(t->job->stream);
    }
    t->wake = [this] {
        {
            std::lock_guard lock(m_commitMutex);
            m_bytesToWrite = true;
        }
        m_commitCv.notify_one();
    };
    t->resumeFrom = have;
    t->job->Count(static_cast<int64_t>(have));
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

    DownloadGroup& group = *t->job->group;
    group.active--;
    const DownloadRequest& req = t->job->request;
    std::string staging = m_store->StagingPath(req.sha256);
    StagingStream& stream = *t->job->stream;
    if (stream.Failed() && t->writeError.empty()) {
        t->writeError = stream.Error();
    }
    // Every outcome but a complete body: what waits is written (a later attempt resumes after
    // it) and the file is closed, so no write of this attempt can follow the next one's start.
    auto dropStaging = [&] {
        stream.Close();
        ::unlink(staging.c_str());
        ::unlink(m_store->StagingMetaPath(req.sha256).c_str());
        t->job->Uncount();
    };
    if (group.cancelled.load()) {
        stream.Close();
        t->job->Uncount();
        SetBusy(req.sha256, false);
        Settle(*t->job, {false, true, "cancelled"});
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
        // Complete: the commit thread writes the rest, checks the hash and the package index, and
        // commits it; the file stays busy until then.
        {
            std::lock_guard lock(m_commitMutex);
            m_commits.push_back(std::move(t->job));
            --m_openDownloads;
        }
        m_commitCv.notify_one();
        StartJobs();
        return;
    }
    stream.Close();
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
    Settle(*job, {false, false, error});
}

}  // namespace Packages
