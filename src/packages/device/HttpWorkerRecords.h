#pragma once
// The records HttpWorker's parts share: a job (a fetch or a download and its attempts), a
// running transfer of the loop thread, and the staging progress and running hash the commit
// thread follows. Internal to src/packages/device.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "packages/device/CacheStore.h"
#include "packages/device/HttpWorker.h"
#include "packages/formats/Sha256.h"

namespace Packages {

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

}  // namespace Packages
