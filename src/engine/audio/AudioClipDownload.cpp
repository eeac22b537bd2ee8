#include "engine/audio/AudioClipDownload.h"

#include <curl/curl.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/HttpLoop.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "engine/UnhandledException.h"
#include "engine/audio/AudioDecoder.h"

namespace Engine {
namespace {

// One transfer on the HTTP loop (loop thread only).
struct Transfer {
    std::weak_ptr<AudioClipDownload> download;
    std::string body;
    bool tooLarge = false;
};

// A body that arrived, waiting for the decoder thread.
struct DecodeJob {
    std::weak_ptr<AudioClipDownload> download;
    std::string body;
};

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

bool IsWebUrl(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// The downloads of the process: transfers on the shared HTTP loop, decoding on one thread of
// their own (a long clip takes a while to decode and must stall neither the loop nor a frame).
// Results reach the main thread through Runtime::PostToMainThread. Destroyed (engine reset):
// running transfers are dropped, the decoder stops, and nothing is posted afterwards.
class ClipDownloads {
public:
    ClipDownloads() : m_loop(HttpLoop::Shared()) {}
    ~ClipDownloads() {
        m_alive->store(false);
        // Work posted by this object runs before the clean-up (posting order); none comes later.
        m_loop->Invoke([this] {
            for (auto& [easy, transfer] : m_active) {
                m_loop->Remove(easy);
                curl_easy_cleanup(easy);
            }
            m_active.clear();
        });
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_jobs.clear();
        }
        m_wake.notify_all();
        if (m_decoder.joinable()) {
            m_decoder.join();
        }
    }
    ClipDownloads(const ClipDownloads&) = delete;
    ClipDownloads& operator=(const ClipDownloads&) = delete;

    // Main thread.
    void Start(const std::string& url, std::weak_ptr<AudioClipDownload> download) {
        m_loop->Post([this, url, download = std::move(download)] { Begin(url, download); });
    }

private:
    // Any thread: hands the outcome to the main thread unless the service went away.
    void Report(const std::weak_ptr<AudioClipDownload>& download, std::shared_ptr<const AudioClipData> data,
                std::string error) {
        if (!m_alive->load()) {
            return;
        }
        Runtime::PostToMainThread(
            [alive = m_alive, download, data = std::move(data), error = std::move(error)]() mutable {
                auto d = download.lock();
                if (d && alive->load()) {
                    d->Finish(std::move(data), std::move(error));
                }
            });
    }

    // Loop thread.
    void Begin(const std::string& url, std::weak_ptr<AudioClipDownload> download) {
        CURL* easy = curl_easy_init();
        if (!easy) {
            Report(download, nullptr, "cannot start a transfer");
            return;
        }
        auto transfer = std::make_unique<Transfer>();
        transfer->download = std::move(download);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        HttpLoop::ApplyFetchDefaults(easy);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 15L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 30L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        m_active.emplace(easy, std::move(transfer));
        m_loop->Add(easy, [this, easy](int code) { Ended(easy, static_cast<CURLcode>(code)); });
    }

    // Loop thread: the transfer ended; a good body goes to the decoder.
    void Ended(CURL* easy, CURLcode code) {
        auto it = m_active.find(easy);
        if (it == m_active.end()) {
            return;
        }
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        m_active.erase(it);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(easy);
        if (transfer->tooLarge) {
            Report(transfer->download, nullptr,
                   "the clip is larger than " + std::to_string(AudioClipDownload::kMaxBytes) + " bytes");
        } else if (code != CURLE_OK) {
            Report(transfer->download, nullptr, curl_easy_strerror(code));
        } else if (status < 200 || status >= 300) {
            Report(transfer->download, nullptr, "HTTP status " + std::to_string(status));
        } else {
            Decode({std::move(transfer->download), std::move(transfer->body)});
        }
    }

    // Loop thread: queues a body for the decoder thread, started on first use.
    void Decode(DecodeJob job) {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        m_jobs.push_back(std::move(job));
        if (!m_decoder.joinable()) {
            m_decoder = std::thread([this] {
                pthread_setname_np(pthread_self(), "qov-clip-decode");
                RunReportingUnhandled([this] { DecodeLoop(); });
            });
        }
        m_wake.notify_one();
    }

    // Decoder thread.
    void DecodeLoop() {
        for (;;) {
            DecodeJob job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_stopping) {
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            std::string error;
            auto data = AudioDecoder::Decode(job.body, &error);
            job.body = std::string();  // the bytes are decoded or useless now
            Report(job.download, std::move(data), std::move(error));
        }
    }

    std::shared_ptr<HttpLoop> m_loop;
    // Cleared when the service goes away; results that arrive later are dropped.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> m_active;  // loop thread only
    std::mutex m_mutex;                                             // guards m_jobs, m_stopping, m_decoder
    std::condition_variable m_wake;
    std::deque<DecodeJob> m_jobs;  // loop thread -> decoder thread
    bool m_stopping = false;
    std::thread m_decoder;
};
ServiceState<ClipDownloads> s_downloads;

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
    s_downloads.Get().Start(url, download);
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
