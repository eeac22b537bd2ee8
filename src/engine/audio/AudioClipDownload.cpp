/*
 * Runs each web download on its own worker thread and brings the decoded clip back to the main
 * thread. Start makes a pending clip and, for an accepted URL, launches a thread that runs Fetch;
 * curl then delivers the body through OnBody and polls for cancellation through OnProgress. Worker
 * and main thread share one Transfer per download. The result goes to Finish by way of
 * PostToMainThread, while s_downloads holds the thread until a later Start or the state's
 * destruction joins it.
 */
#include "engine/audio/AudioClipDownload.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "engine/audio/AudioDecoder.h"

namespace Engine {
namespace {

struct Transfer {
    // The main thread sets cancel and the worker reads it; finished goes the other way. Both are
    // atomic for that reason, while body and tooLarge need no lock because just the worker touches
    // them.
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    std::string body;
    bool tooLarge = false;
};

// The worker threads of running downloads; shared by the main thread (start, reset) only.
struct DownloadState {
    struct Worker {
        std::shared_ptr<Transfer> transfer;
        std::thread thread;
    };
    std::vector<Worker> workers;
    ~DownloadState() {
        // Cancels every transfer before the first join, so that they wind down side by side
        // instead of one after another.
        for (auto& w : workers) {
            w.transfer->cancel.store(true);
        }
        for (auto& w : workers) {
            w.thread.join();
        }
    }
    void JoinFinished() {
        std::erase_if(workers, [](Worker& w) {
            if (!w.transfer->finished.load()) {
                return false;
            }
            // Destroying a std::thread that is still joinable terminates the program, so the join
            // must come before the erase.
            w.thread.join();
            return true;
        });
    }
};
ServiceState<DownloadState> s_downloads;

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (transfer->body.size() + n > AudioClipDownload::kMaxBytes) {
        // Returning fewer bytes than were offered makes curl stop with a write error. The flag
        // lets Fetch report the size limit instead of that generic error, which is why it tests
        // tooLarge before code.
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, n);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancel.load() ? 1 : 0;
}

bool IsWebUrl(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// Worker thread: fetches and decodes; returns the data or the reason it failed.
std::shared_ptr<const AudioClipData> Fetch(const std::string& url, Transfer& transfer, std::string* error) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) {
        *error = "cannot start a transfer";
        return nullptr;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    // Together with the next option: gives up after 30 seconds below 1 byte per second. A slow
    // transfer that keeps moving has no overall time limit.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // curl calls OnProgress only when NOPROGRESS is 0; without this a cancelled transfer would run
    // on and hold up the join.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (transfer.tooLarge) {
        *error = "the clip is larger than " + std::to_string(AudioClipDownload::kMaxBytes) + " bytes";
        return nullptr;
    }
    if (code != CURLE_OK) {
        *error = curl_easy_strerror(code);
        return nullptr;
    }
    if (status < 200 || status >= 300) {
        *error = "HTTP status " + std::to_string(status);
        return nullptr;
    }
    return AudioDecoder::Decode(transfer.body, error);
}

// Cuts the query and fragment first, so a slash or dot inside them cannot count:
// "/sounds/hit.v2.ogg?f=a/b" gives "hit.v2". A leading dot is kept, so ".ogg" stays whole, and a
// path ending in a slash gives an empty name.
std::string NameFromUrl(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::shared_ptr<AudioClipDownload> AudioClipDownload::Start(const std::string& url, std::string clipName) {
    auto download = std::make_shared<AudioClipDownload>();
    download->m_url = url;
    download->m_clip = AudioClip::CreatePending(clipName.empty() ? NameFromUrl(url) : std::move(clipName));
    if (!IsWebUrl(url)) {
        download->Finish(nullptr, "only http and https addresses are downloaded");
        return download;
    }
    DownloadState& state = s_downloads.Get();
    state.JoinFinished();
    auto transfer = std::make_shared<Transfer>();
    // The worker holds no owning reference: if the caller drops the download, the transfer still
    // runs but its result is discarded when lock() fails.
    std::weak_ptr<AudioClipDownload> weak = download;
    std::thread thread([url, transfer, weak] {
        RunReportingUnhandled([&] {
            std::string error;
            auto data = Fetch(url, *transfer, &error);
            // Assigning a new string gives up the buffer, which clear() would normally keep. The
            // worker list can hold this Transfer until the next Start, so up to kMaxBytes would
            // otherwise stay allocated.
            transfer->body = std::string();  // the bytes are decoded or useless now
            if (!transfer->cancel.load()) {
                Runtime::PostToMainThread([weak, data = std::move(data), error = std::move(error)]() mutable {
                    if (auto d = weak.lock()) {
                        d->Finish(std::move(data), std::move(error));
                    }
                });
            }
        });
        transfer->finished.store(true);
    });
    state.workers.push_back({transfer, std::move(thread)});
    return download;
}

void AudioClipDownload::Finish(std::shared_ptr<const AudioClipData> data, std::string error) {
    m_done = true;
    if (data) {
        m_clip->Complete(std::move(data));
        return;
    }
    m_error = std::move(error);
    m_clip->Fail();
    Debug::LogWarning("Audio: download of " + m_url + " failed: " + m_error);
}

}  // namespace Engine
