#pragma once
// HttpLoop: the one libcurl multi loop of the process, driven by one thread.
//
// Every HTTP client of the process (package downloads, web requests) runs its transfers here,
// so many transfers share one thread and one connection cache.
//
//   auto loop = Engine::HttpLoop::Shared();       // started on first use, any thread
//   loop->Post([=] { ...; loop->Add(easy, [=](int curlCode) { ... }); });
//
// Threads: Post and Invoke from any thread; everything else (Add, Remove, the callbacks and the
// posted work) runs on the loop thread, in posting order. An exception escaping posted work
// or a completion callback is reported to the engine's unhandled-exception listeners and the
// loop goes on. Completion callbacks run after the handle left the multi; the caller owns the
// easy handle and cleans it up.
// Lifetime: the loop lives while someone holds it; the last holder's release (never from the
// loop thread) joins the thread. Stop() aborts what runs (each callback gets
// CURLE_ABORTED_BY_CALLBACK), drops work posted later and runs Invoke inline. StopShared() does
// that for the shared loop; it is the loop's Engine::ProcessShutdown hook (added with the first
// loop), so the loop stops before library clean-up at exit. A later Shared() starts a fresh
// loop.
#include <functional>
#include <memory>

namespace Engine {

class HttpLoop {
public:
    static std::shared_ptr<HttpLoop> Shared();
    static void StopShared();

    HttpLoop();
    ~HttpLoop();
    HttpLoop(const HttpLoop&) = delete;
    HttpLoop& operator=(const HttpLoop&) = delete;

    // Any thread: runs work on the loop thread (dropped once the loop has stopped).
    void Post(std::function<void()> work);
    // Any thread: runs work on the loop thread and waits for it; runs it at once on the loop
    // thread itself or once the loop has stopped.
    void Invoke(const std::function<void()>& work);
    // The options every GET of the process shares: http and https only (redirects too), at most
    // five redirects followed, no signals (the loop runs on a worker thread).
    static void ApplyFetchDefaults(void* easy);
    // Loop thread: starts a configured easy handle; done(curlCode) runs when it ends.
    void Add(void* easy, std::function<void(int curlCode)> done);
    // Loop thread: takes a running handle out without calling its callback.
    void Remove(void* easy);
    bool IsLoopThread() const;
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Engine
