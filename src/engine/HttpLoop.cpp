/*
 * Runs libcurl transfers on one background thread. Other threads hand it work through a queue
 * guarded by a mutex: Post returns at once, Invoke waits for the result. Add and Remove touch the
 * multi handle and the running map without a lock, so they belong in such work or in completion
 * callbacks. Each pass runs the queued work, drives curl, delivers finished transfers and sleeps
 * until woken. Once Stop ends the passes, transfers still in the map are reported as aborted.
 */
#include "engine/HttpLoop.h"

#include <curl/curl.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/ProcessShutdown.h"
#include "engine/UnhandledException.h"

namespace Engine {
namespace {
std::once_flag g_curlInit;
std::mutex g_sharedMutex;  // guards g_shared
// Weak, so the loop ends with its last user and the next Shared call starts a new one.
std::weak_ptr<HttpLoop> g_shared;

// Posted work and callbacks: an exception is reported and the loop carries on.
void RunReported(const std::function<void()>& fn) {
    RunReportingUnhandled(fn);
}
}  // namespace

struct HttpLoop::Impl {
    CURLM* multi = nullptr;
    std::thread thread;
    std::atomic<std::thread::id> threadId{};
    std::mutex mutex;  // guards posted, stopping, stopped
    std::deque<std::function<void()>> posted;
    bool stopping = false;
    // Set only after the join, unlike stopping, so Invoke can tell from it that the loop thread
    // will not run its work.
    bool stopped = false;
    // Loop thread only (or any thread once stopped).
    std::unordered_map<CURL*, std::function<void(int)>> running;

    void Run() {
        for (;;) {
            std::deque<std::function<void()>> work;
            {
                std::lock_guard lock(mutex);
                if (stopping) {
                    break;
                }
                // Swapped out so that the work runs without the mutex and may itself call Post;
                // what it posts waits for the next pass.
                work.swap(posted);
            }
            for (auto& w : work) {
                RunReported(w);
            }
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) {
                    continue;
                }
                CURL* easy = msg->easy_handle;
                // Copied now, because curl_multi_remove_handle invalidates the message that msg
                // points to.
                int code = msg->data.result;
                auto it = running.find(easy);
                if (it == running.end()) {
                    continue;
                }
                // The entry leaves the map and the handle leaves curl before the callback runs, so
                // the callback may Add the same handle again.
                auto done = std::move(it->second);
                running.erase(it);
                curl_multi_remove_handle(multi, easy);
                RunReported([&] { done(code); });
            }
            // Wakes up on socket activity, curl's own timers, Post, or after 100 ms at most.
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        AbortAll();
    }

    void AbortAll() {
        // Starts from begin() each time, since a callback may change the map through Remove. An
        // Add made here is refused because stopping is set, so the map can only shrink.
        while (!running.empty()) {
            auto it = running.begin();
            CURL* easy = it->first;
            auto done = std::move(it->second);
            running.erase(it);
            curl_multi_remove_handle(multi, easy);
            RunReported([&] { done(CURLE_ABORTED_BY_CALLBACK); });
        }
    }
};

std::shared_ptr<HttpLoop> HttpLoop::Shared() {
    std::shared_ptr<HttpLoop> loop;
    {
        std::lock_guard lock(g_sharedMutex);
        loop = g_shared.lock();
        if (!loop) {
            loop = std::make_shared<HttpLoop>();
            g_shared = loop;
        }
    }
    // After the first loop initialised libcurl (and with it OpenSSL), so that at exit the loop
    // stops before their clean-up. Outside the lock: a hook added after shutdown runs at once.
    static std::once_flag hooked;
    std::call_once(hooked, [] { ProcessShutdown::AddHook([] { HttpLoop::StopShared(); }); });
    return loop;
}

void HttpLoop::StopShared() {
    std::shared_ptr<HttpLoop> loop;
    {
        std::lock_guard lock(g_sharedMutex);
        loop = g_shared.lock();
        g_shared.reset();
    }
    // Stopped outside g_sharedMutex: Stop waits for the loop thread, and a callback there that
    // calls Shared would otherwise block on that mutex for ever.
    if (loop) {
        loop->Stop();
    }
}

HttpLoop::HttpLoop() : m_impl(std::make_unique<Impl>()) {
    // Never cleaned up: other threads of the process may still hold easy handles at exit.
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_impl->multi = curl_multi_init();
    curl_multi_setopt(m_impl->multi, CURLMOPT_MAXCONNECTS, 32L);
    Impl* impl = m_impl.get();
    m_impl->thread = std::thread([impl] {
        impl->threadId.store(std::this_thread::get_id());
        pthread_setname_np(pthread_self(), "qov-http");
        RunReportingUnhandled([impl] { impl->Run(); });
    });
}

HttpLoop::~HttpLoop() {
    // The loop thread uses multi until it is joined, so the clean-up has to come second.
    Stop();
    curl_multi_cleanup(m_impl->multi);
}

// Call it from a thread other than the loop's own, which it joins. A second call after the first
// has finished finds nothing to join.
void HttpLoop::Stop() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    curl_multi_wakeup(m_impl->multi);
    if (m_impl->thread.joinable()) {
        m_impl->thread.join();
    }
    std::lock_guard lock(m_impl->mutex);
    m_impl->stopped = true;
    m_impl->posted.clear();
}

void HttpLoop::Post(std::function<void()> work) {
    {
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->stopping) {
            return;
        }
        m_impl->posted.push_back(std::move(work));
    }
    // The wake-up is remembered if the loop is not polling yet, so the new work does not sit out
    // the 100 ms wait.
    curl_multi_wakeup(m_impl->multi);
}

void HttpLoop::Invoke(const std::function<void()>& work) {
    if (IsLoopThread()) {
        return work();
    }
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    {
        std::lock_guard lock(m_impl->mutex);
        if (!m_impl->stopping) {
            m_impl->posted.push_back([&] {
                work();
                std::lock_guard doneLock(doneMutex);
                done = true;
                // Notified under doneMutex, because the waiter owns doneCv on its stack and may
                // destroy it once it sees done.
                doneCv.notify_all();
            });
        }
    }
    curl_multi_wakeup(m_impl->multi);
    std::unique_lock lock(doneMutex);
    // Stopping drops what was posted: the loop thread is gone, so the work runs here.
    while (!done) {
        if (doneCv.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) {
            break;
        }
        std::lock_guard stateLock(m_impl->mutex);
        if (m_impl->stopped) {
            lock.unlock();
            work();
            return;
        }
    }
}

void HttpLoop::ApplyFetchDefaults(void* easy) {
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two schemes, so a server cannot send a fetch on to another
    // kind such as file.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

void HttpLoop::Add(void* easy, std::function<void(int)> done) {
    auto* handle = static_cast<CURL*>(easy);
    bool stopped = false;
    {
        std::lock_guard lock(m_impl->mutex);
        stopped = m_impl->stopping;
    }
    // On refusal done runs before Add returns, so callers must be ready for the callback inside
    // the call.
    if (stopped || curl_multi_add_handle(m_impl->multi, handle) != CURLM_OK) {
        RunReported([&] { done(CURLE_ABORTED_BY_CALLBACK); });
        return;
    }
    m_impl->running.emplace(handle, std::move(done));
}

void HttpLoop::Remove(void* easy) {
    auto* handle = static_cast<CURL*>(easy);
    // The callback is dropped without being called; a handle that is unknown or already finished
    // is left alone.
    if (m_impl->running.erase(handle) > 0) {
        curl_multi_remove_handle(m_impl->multi, handle);
    }
}

bool HttpLoop::IsLoopThread() const {
    return std::this_thread::get_id() == m_impl->threadId.load();
}

}  // namespace Engine
