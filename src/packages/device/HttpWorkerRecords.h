#pragma once
// The records HttpWorker's parts share: a job (a fetch or a download and its attempts), a
// running transfer of the loop thread, and the stream of a download's bytes to the commit
// thread's hash. Internal to src/packages/device.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "packages/device/CacheStore.h"
#include "packages/device/HttpWorker.h"
#include "packages/formats/Sha256.h"

namespace Packages {

// The bytes of one download attempt on their way to its hash: the loop thread hands over a copy
// of each chunk it writes to the staging file (so nothing is read back), and the commit thread
// feeds them to the hash in order, so the loop spends no time hashing. While more than
// kBacklog bytes wait (the commit thread is busy flushing a batch), the loop thread hashes
// them itself, so the copies never pile up. A restart from zero (a 200 answer to a range
// request) starts a new generation: what was hashed before is dropped.
struct HashStream {
    static constexpr size_t kBacklog = 8 << 20;

    // Copies are gathered in blocks of this size, so that a transfer's small pieces cost no
    // allocation each.
    static constexpr size_t kBlock = 256 << 10;

    // Loop thread.
    void Push(const char* data, size_t size) {
        {
            std::lock_guard lock(mutex);
            if (waiting + size <= kBacklog) {
                if (chunks.empty() || chunks.back().capacity() - chunks.back().size() < size) {
                    chunks.emplace_back();
                    chunks.back().reserve(std::max(size, kBlock));
                }
                chunks.back().append(data, size);
                waiting += size;
                return;
            }
        }
        std::lock_guard hashing(hashMutex);
        DrainLocked();
        hash.Update(data, size);
        hashed += size;
    }
    void Restart() {
        std::lock_guard lock(mutex);
        chunks.clear();
        waiting = 0;
        ++generation;
    }
    // Commit thread: hashes what has arrived; false when nothing had.
    bool Drain() {
        std::lock_guard hashing(hashMutex);
        return DrainLocked();
    }

    // Commit thread, once the body has ended: the digest of all its bytes and their count.
    std::string Final(uint64_t& bytes) {
        std::lock_guard hashing(hashMutex);
        DrainLocked();
        bytes = hashed;
        return hash.FinalHex();
    }

private:
    bool DrainLocked() {
        std::deque<std::string> taken;
        uint32_t seen = 0;
        {
            std::lock_guard lock(mutex);
            taken.swap(chunks);
            waiting = 0;
            seen = generation;
        }
        if (seen != hashedGeneration) {
            hash.Reset();
            hashed = 0;
            hashedGeneration = seen;
        }
        for (const std::string& chunk : taken) {
            hash.Update(chunk.data(), chunk.size());
            hashed += chunk.size();
        }
        return !taken.empty();
    }

    std::mutex hashMutex;  // guards hash, hashed, hashedGeneration; taken before mutex
    Sha256 hash;
    uint64_t hashed = 0;
    std::mutex mutex;  // guards chunks, waiting, generation
    std::deque<std::string> chunks;
    size_t waiting = 0;
    uint32_t generation = 0;
    uint32_t hashedGeneration = 0;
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
    // The running hash of the current attempt's staging bytes (new at each attempt's start).
    std::shared_ptr<HashStream> stream;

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
    uint64_t unannounced = 0;    // bytes handed to the hash since the commit thread was woken
    std::function<void()> wake;  // wakes the commit thread to hash

    void RestartFromZero() {
        job->stream->Restart();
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

}  // namespace Packages
