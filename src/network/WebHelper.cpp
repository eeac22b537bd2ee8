/*
 * Runs HTTP GET and POST requests on the process's HTTP loop and hands the results back to the
 * main thread as tasks. A public call wraps its callback in a Request, which is posted to the loop
 * thread, started there as a curl transfer and kept in a map until it finishes. The finished
 * transfer becomes a closure in the hand-off queue, which the Update stage hook drains, so a task
 * completes only while frames run. Failure then decides between success and error, and each public
 * method turns that verdict into its own kind of result.
 */
#include "network/WebHelper.h"

#include <curl/curl.h>

#include <deque>
#include <map>
#include <memory>

#include "engine/HandOffQueue.h"
#include "engine/HttpLoop.h"
#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "network/NetPlatform.h"

namespace Helper {

namespace {

// 64 << 20 is 67,108,864 bytes; a response of exactly that size is still accepted.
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

// The requests of the helper on the process's HTTP loop, and the queue of their completions
// that the main thread drains.
class Transfers {
public:
    Transfers() : m_loop(Engine::HttpLoop::Shared()) {}
    ~Transfers() {
        // Posts of this object run before the clean-up (posting order); none come later.
        m_loop->Invoke([this] {
            for (auto& [easy, transfer] : m_active) {
                m_loop->Remove(easy);
                curl_easy_cleanup(easy);
                curl_slist_free_all(transfer->headers);
            }
            m_active.clear();
        });
    }
    Transfers(const Transfers&) = delete;
    Transfers& operator=(const Transfers&) = delete;

    // Main thread.
    void Submit(Request request) {
        auto shared = std::make_shared<Request>(std::move(request));
        // The shared_ptr keeps copies of the closure cheap. Start moves the request out of it, so
        // the closure is good for one run.
        m_loop->Post([this, shared] { Start(std::move(*shared)); });
    }

    // Main thread, once per frame.
    void Drain() {
        std::deque<Completion> done;
        if (!m_completed.TakeAll(done)) {
            return;
        }
        // The batch is local: a completion posted while these run goes into m_completed and waits
        // for a later Drain.
        for (auto& completion : done) {
            completion.run();
        }
    }

private:
    // Curl keeps raw pointers into this object (response target, error buffer, POST body), so it
    // lives on the heap and its address holds while the owning unique_ptr moves into and out of
    // m_active.
    struct Transfer {
        Request request;
        std::string response;
        char error[CURL_ERROR_SIZE] = {};
        curl_slist* headers = nullptr;
    };

    // Curl treats a return value other than the chunk size as a failure. With 67,108,000 bytes
    // held, a chunk of 1,000 would make 67,109,000, over the limit, so nothing is appended and the
    // transfer ends in an error.
    static size_t OnData(char* data, size_t size, size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const size_t n = size * count;
        if (transfer->response.size() + n > kMaxResponseBytes) {
            return 0;  // aborts with a write error
        }
        transfer->response.append(data, n);
        return n;
    }

    // Loop thread.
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
        Engine::HttpLoop::ApplyFetchDefaults(easy);
        if (t->request.post) {
            t->headers = curl_slist_append(nullptr, "Content-Type: application/json;charset=utf-8");
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // Curl does not copy this buffer, so the body must stay unchanged in the Transfer
            // until the handle is done. The explicit size lets the body contain zero bytes.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->request.body.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(t->request.body.size()));
        }
        // Registered before Add, because Finish finds the transfer by its handle and ignores a
        // handle that is not in the map.
        m_active.emplace(easy, std::move(transfer));
        m_loop->Add(easy, [this, easy](int code) { Finish(easy, static_cast<CURLcode>(code)); });
    }

    // Loop thread.
    void Finish(CURL* easy, CURLcode code) {
        auto it = m_active.find(easy);
        if (it == m_active.end()) {
            return;
        }
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        m_active.erase(it);
        long status = 0;
        // Must be read before the clean-up destroys the handle; the status stays 0 when no HTTP
        // response arrived.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(easy);
        curl_slist_free_all(transfer->headers);
        // The error buffer holds the more specific text; when curl left it empty, the generic text
        // for the code is used.
        std::string error = transfer->error[0] ? transfer->error : curl_easy_strerror(code);
        auto done = std::move(transfer->request.done);
        Completion completion{[done, code, status, body = std::move(transfer->response), error]() mutable {
            done(code, status, std::move(body), std::move(error));
        }};
        m_completed.Post(std::move(completion));
    }

    std::shared_ptr<Engine::HttpLoop> m_loop;
    Engine::HandOffQueue<Completion, std::deque<Completion>> m_completed;  // loop thread -> main thread
    std::map<CURL*, std::unique_ptr<Transfer>> m_active;                   // loop thread only
};

struct WebState {
    std::shared_ptr<Transfers> transfers = std::make_shared<Transfers>();
    double timeoutSeconds = WebHelper::TIMEOUT_SECONDS;
    WebState() {
        // A weak_ptr keeps the hook from extending the life of the transfers; once they are gone
        // it does nothing.
        std::weak_ptr<Transfers> weak = transfers;
        Engine::Runtime::AddStageHook(Engine::FrameStage::Update, [weak] {
            if (auto t = weak.lock()) {
                t->Drain();
            }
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
    // Read at submission, so a changed limit affects later requests only. 2.5 seconds becomes
    // 2500; fractions of a millisecond are dropped.
    request.timeoutMs = static_cast<long>(state.timeoutSeconds * 1000);
    request.done = [done = std::move(done)](CURLcode code, long status, std::string text, std::string error) {
        done(Outcome{code, status, std::move(text), std::move(error)});
    };
    state.transfers->Submit(std::move(request));
}

// The failure of a finished request: a network error, the time limit or an HTTP error status.
std::optional<WebRequestException> Failure(const Outcome& outcome) {
    // Checked before the status, since a transfer can break off after a 200 header has arrived and
    // must still count as failed. Statuses below 400, redirects included, pass as success.
    if (outcome.code != CURLE_OK) {
        return WebRequestException(outcome.error, outcome.status);
    }
    if (outcome.status >= 400) {
        return WebRequestException("HTTP/1.1 " + std::to_string(outcome.status), outcome.status);
    }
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
            // Failure reaches the awaiting caller as a WebRequestException, unlike in Post.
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
            // A failed POST yields nullopt instead of an exception, so the caller can tell it from
            // a successful reply with an empty body.
            source.SetResult(std::nullopt);
            return;
        }
        Network::Platform::LogYellow("POST_Response: " + outcome.body);
        source.SetResult(std::optional<std::string>(std::move(outcome.body)));
    });
    return source.GetTask();
}

}  // namespace Helper
