#pragma once
// The records HttpWorker's parts share: a job (a fetch or a download and its attempts) and a
// running transfer of the loop thread. Internal to src/packages/device.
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
#include "packages/device/StagingStream.h"

namespace Packages {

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
    // The current attempt's way into its staging file and hash (new at each attempt's start).
    std::shared_ptr<StagingStream> stream;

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
        if (!job->stream->Restart()) {
            writeError = job->stream->Error();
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
        // Written by the stream's writer, before the bytes it describes.
        job->stream->SetValidator(store->StagingMetaPath(sha), std::move(text));
    }
};

}  // namespace Packages
