#pragma once
// Awaitables for Async::Task coroutines. Each resumes the coroutine on the main thread in the
// Resume stage of a later frame (never in the frame in which it was awaited).
//
//   co_await Async::NextFrame();
//   co_await Async::Delay(1.5f);            // scaled game time: stops while timeScale is 0
//   co_await Async::DelayRealtime(1.5f);    // real time
//   co_await Async::DelayFrames(3);
//   co_await Async::WaitUntil([&] { return ready; });
//   co_await Async::Poll(pollable);         // pollable.Poll() -> bool, asked once a frame
//   co_await Async::SwitchToMainThread();   // from a worker thread: continue on the main thread
#include <coroutine>
#include <functional>
#include <memory>

#include "async/Task.h"

namespace Async {

namespace Detail {
enum class WaitKind { NextFrame, Frames, Scaled, Realtime, Until };
struct Wait {
    WaitKind kind = WaitKind::NextFrame;
    double target = 0;
    int frames = 0;
    std::function<bool()> predicate;
};
void Schedule(std::coroutine_handle<> handle, Wait wait);
}  // namespace Detail

struct WaitAwaiter {
    Detail::Wait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { Detail::Schedule(h, std::move(wait)); }
    void await_resume() const noexcept {}
};

WaitAwaiter NextFrame();
WaitAwaiter DelayFrames(int frames);
WaitAwaiter Delay(float seconds);
WaitAwaiter DelayRealtime(float seconds);
WaitAwaiter WaitUntil(std::function<bool()> predicate);

template <class P>
WaitAwaiter Poll(P& pollable) {
    return WaitUntil([&pollable] { return pollable.Poll(); });
}

struct MainThreadAwaiter {
    bool await_ready() const noexcept { return Detail::OnMainThread(); }
    void await_suspend(std::coroutine_handle<> h) {
        Detail::PostToMainThread([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};
inline MainThreadAwaiter SwitchToMainThread() {
    return {};
}

// Steps frames of dt until the task completes or maxFrames pass; true when it completed.
bool RunUntilComplete(const Task<void>& task, int maxFrames = 10000, float dt = 1.0f / 60.0f);
template <class T>
bool RunUntilComplete(const Task<T>& task, int maxFrames = 10000, float dt = 1.0f / 60.0f);
bool StepUntil(const std::function<bool()>& done, int maxFrames = 10000, float dt = 1.0f / 60.0f);
// For work on other threads: steps frames of dt, sleeping a millisecond between them, until
// done or timeoutSeconds of wall-clock time pass.
bool StepUntilRealtime(const std::function<bool()>& done, double timeoutSeconds = 10,
                       float dt = 1.0f / 60.0f);

// Runs work on a background worker; the task completes on the main thread with its result.
template <class F>
auto RunInBackground(F work) -> Task<std::invoke_result_t<F>>;
void PostToWorker(std::function<void()> work);

// How many coroutines are waiting in the scheduler (for diagnostics and tests).
int PendingWaitCount();

template <class T>
bool RunUntilComplete(const Task<T>& task, int maxFrames, float dt) {
    return StepUntil([&task] { return task.IsCompleted(); }, maxFrames, dt);
}

template <class F>
auto RunInBackground(F work) -> Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    TaskCompletionSource<R> source;
    Task<R> task = source.GetTask();
    PostToWorker([source, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                source.SetResult();
            } else {
                source.SetResult(work());
            }
        } catch (...) {
            source.SetException(std::current_exception());
        }
    });
    return task;
}

}  // namespace Async
