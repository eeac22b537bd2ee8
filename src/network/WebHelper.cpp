#include "network/WebHelper.h"

#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "network/NetPlatform.h"

namespace Helper {

namespace {

constexpr std::size_t kMaxResponseBytes = 64u << 20;

struct Request {
    std::string url;
    bool post = false;
    std::string body;
    long timeoutMs = 0;
    std::function<void(CURLcode, long, std::string, std::string)> done;  // run on the main thread
};

struct Completion {
    std::function<void()> run;
};

// The curl worker and the two queues it shares with the main thread.
class Transfers {
public:
    Transfers() {
        // Paired with the cleanup in the destructor; libcurl counts the pairs. Main thread.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_multi = curl_multi_init();
        m_thread = std::thread([this] { Run(); });
    }
    ~Transfers() {
        m_stop = true;
        curl_multi_wakeup(m_multi);
        m_thread.join();
        for (auto& [easy, transfer] : m_active) {
            curl_multi_remove_handle(m_multi, easy);
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(m_multi);
        curl_global_cleanup();
    }

    // Main thread.
    void Submit(Request request) {
        {
            std::lock_guard lock(m_mutex);
            m_incoming.push_back(std::move(request));
        }
        curl_multi_wakeup(m_multi);
    }

    // Main thread, once per frame.
    void Drain() {
        std::deque<Completion> done;
        {
            std::lock_guard lock(m_mutex);
            done.swap(m_completed);
        }
        for (auto& completion : done)
            completion.run();
    }

private:
    struct Transfer {
        Request request;
        std::string response;
        char error[CURL_ERROR_SIZE] = {};
        curl_slist* headers = nullptr;
    };

    static size_t OnData(char* data, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const size_t n = size * count;
        if (transfer->response.size() + n > kMaxResponseBytes) return 0;  // aborts with a write error
        transfer->response.append(data, n);
        return n;
    }

    void Start(Request request) {
        CURL* easy = curl_easy_init();
        auto transfer = std::make_unique<Transfer>();
        transfer->request = std::move(request);
        Transfer* t = transfer.get();
        curl_easy_setopt(easy, CURLOPT_URL, t->request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfers::OnData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, t->request.timeoutMs);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        if (t->request.post) {
            t->headers = curl_slist_append(nullptr, "Content-Type: application/json;charset=utf-8");
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->request.body.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(t->request.body.size()));
        }
        curl_multi_add_handle(m_multi, easy);
        m_active.emplace(easy, std::move(transfer));
    }

    void Finish(CURL* easy, CURLcode code) {
        auto it = m_active.find(easy);
        if (it == m_active.end()) return;
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        m_active.erase(it);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(m_multi, easy);
        curl_easy_cleanup(easy);
        curl_slist_free_all(transfer->headers);
        std::string error = transfer->error[0] ? transfer->error : curl_easy_strerror(code);
        auto done = std::move(transfer->request.done);
        Completion completion{[done, code, status, body = std::move(transfer->response), error]() mutable {
            done(code, status, std::move(body), std::move(error));
        }};
        std::lock_guard lock(m_mutex);
        m_completed.push_back(std::move(completion));
    }

    void Run() {
        while (!m_stop) {
            std::deque<Request> incoming;
            {
                std::lock_guard lock(m_mutex);
                incoming.swap(m_incoming);
            }
            for (auto& request : incoming)
                Start(std::move(request));
            int running = 0;
            curl_multi_perform(m_multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
                if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
            }
            curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
    }

    CURLM* m_multi = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;                                   // guards the two queues below
    std::deque<Request> m_incoming;                       // main thread -> worker
    std::deque<Completion> m_completed;                   // worker -> main thread
    std::map<CURL*, std::unique_ptr<Transfer>> m_active;  // worker only
};

struct WebState {
    std::shared_ptr<Transfers> transfers = std::make_shared<Transfers>();
    double timeoutSeconds = WebHelper::TIMEOUT_SECONDS;
    WebState() {
        std::weak_ptr<Transfers> weak = transfers;
        Engine::Runtime::AddStageHook(Engine::FrameStage::Update, [weak] {
            if (auto t = weak.lock()) t->Drain();
        });
    }
};
Engine::ServiceState<WebState> s_state;

struct Outcome {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string error;
};

// Starts a transfer; `done` runs on the main thread when the frame drains its completion.
void Perform(std::string url, bool post, std::string body, std::function<void(Outcome)> done) {
    WebState& state = s_state.Get();
    Request request;
    request.url = std::move(url);
    request.post = post;
    request.body = std::move(body);
    request.timeoutMs = static_cast<long>(state.timeoutSeconds * 1000);
    request.done = [done = std::move(done)](CURLcode code, long status, std::string text, std::string error) {
        done(Outcome{code, status, std::move(text), std::move(error)});
    };
    state.transfers->Submit(std::move(request));
}

// The failure of a finished request: a network error, the time limit or an HTTP error status.
std::optional<WebRequestException> Failure(const Outcome& outcome) {
    if (outcome.code != CURLE_OK) return WebRequestException(outcome.error, outcome.status);
    if (outcome.status >= 400)
        return WebRequestException("HTTP/1.1 " + std::to_string(outcome.status), outcome.status);
    return std::nullopt;
}

}  // namespace

void WebHelper::SetTimeoutForTests(double seconds) {
    s_state.Get().timeoutSeconds = seconds;
}

// Both requests complete a TaskCompletionSource from the per-frame drain, so their tasks
// resume on the main thread.
Async::Task<std::string> WebHelper::GetWebContent(std::string url) {
    Async::TaskCompletionSource<std::string> source;
    Perform(std::move(url), false, {}, [source](Outcome outcome) mutable {
        if (auto failure = Failure(outcome)) {
            source.SetException(std::make_exception_ptr(*failure));
        } else {
            source.SetResult(std::move(outcome.body));
        }
    });
    return source.GetTask();
}

Async::Task<std::optional<std::string>> WebHelper::Post(std::string url, std::string sendJson) {
    Network::Platform::LogYellow("POST: " + sendJson);
    Async::TaskCompletionSource<std::optional<std::string>> source;
    Perform(std::move(url), true, std::move(sendJson), [source](Outcome outcome) mutable {
        if (auto failure = Failure(outcome)) {
            Network::Platform::LogRed(std::string("POST failed: ") + failure->what());
            source.SetResult(std::nullopt);
            return;
        }
        Network::Platform::LogYellow("POST_Response: " + outcome.body);
        source.SetResult(std::optional<std::string>(std::move(outcome.body)));
    });
    return source.GetTask();
}

}  // namespace Helper
