/*
 * Drives suspended coroutines from the engine's frame loop. An awaiter calls Detail::Schedule,
 * which adds the handle to a main-thread list, and ResumeStage goes through that list once per
 * Resume stage, resuming what is due and keeping the rest. Background work goes to a separate
 * thread pool. The StepUntil helpers run the frame loop themselves until a condition holds.
 */
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "async/Await.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"

namespace Async {

namespace {
// `frame` is the frame in which the wait was scheduled; IsDue counts from it.
struct Waiting {
    std::coroutine_handle<> handle;
    Detail::Wait wait;
    int frame;
};

struct SchedulerState {
    std::vector<Waiting> waiting;  // main thread only
    int hookId;
    SchedulerState();
    ~SchedulerState() {
        // The list is moved out first, because destroying a coroutine frame runs the destructors
        // of its locals, and the loop must not walk a list they could change.
        auto frames = std::move(waiting);
        for (auto& w : frames)
            w.handle.destroy();
    }
};
Engine::ServiceState<SchedulerState> s_scheduler;

// Background workers; joined when the process state is reset.
struct WorkerState {
    boost::asio::thread_pool pool{2};
    // Joining waits for work already queued, so a long job delays the reset.
    ~WorkerState() { pool.join(); }
};
Engine::ServiceState<WorkerState> s_workers;

// A wait for 3 frames scheduled in frame 10 is due in frame 13. The first test also stops a zero
// delay or an already true predicate from resuming in the frame that scheduled it.
bool IsDue(const Waiting& w) {
    const int frame = Engine::Time::frameCount();
    if (frame <= w.frame) return false;
    switch (w.wait.kind) {
        case Detail::WaitKind::NextFrame:
            return true;
        case Detail::WaitKind::Frames:
            return frame - w.frame >= w.wait.frames;
        case Detail::WaitKind::Scaled:
            return Engine::Time::time() >= w.wait.target;
        case Detail::WaitKind::Realtime:
            return Engine::Time::realtimeSinceStartup() >= w.wait.target;
        case Detail::WaitKind::Until:
            return !w.wait.predicate || w.wait.predicate();
    }
    return true;
}

void ResumeStage() {
    auto& s = s_scheduler.Get();
    // Coroutines resumed here may wait again: those join the list for a later frame.
    auto current = std::move(s.waiting);
    s.waiting.clear();
    std::vector<Waiting> keep;
    for (size_t i = 0; i < current.size(); ++i) {
        bool due = false;
        try {
            due = IsDue(current[i]);
        } catch (const std::exception& e) {
            Engine::Debug::LogException(e);
            due = true;  // a broken condition ends the wait instead of spinning on it
        }
        if (!due) {
            // Handles are not owned by the list entries, so copying one is harmless as long as a
            // single copy is resumed or destroyed.
            keep.push_back(current[i]);
            continue;
        }
        current[i].handle.resume();
    }
    // The state is looked up again after the resumes. Waits that were not due go ahead of the
    // newly added ones, which keeps the list in scheduling order.
    auto& after = s_scheduler.Get();
    keep.insert(keep.end(), after.waiting.begin(), after.waiting.end());
    after.waiting = std::move(keep);
}

// Building the state is what installs ResumeStage in the frame loop.
SchedulerState::SchedulerState()
    : hookId(Engine::Runtime::AddStageHook(Engine::FrameStage::Resume, ResumeStage)) {}
}  // namespace

namespace Detail {
// Delay and DelayRealtime pass a duration in `target`; here it becomes a point in time.
// Delay(1.5f) at game time 12 is due from 13.5. There is no lock, so call it on the main thread.
void Schedule(std::coroutine_handle<> handle, Wait wait) {
    auto& s = s_scheduler.Get();
    if (wait.kind == WaitKind::Scaled) wait.target += Engine::Time::time();
    if (wait.kind == WaitKind::Realtime) wait.target += Engine::Time::realtimeSinceStartup();
    s.waiting.push_back({handle, std::move(wait), Engine::Time::frameCount()});
}

void ReportUnobserved(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Engine::Debug::LogError("Unobserved task failure: " + Engine::DescribeException(e));
    } catch (...) {
        Engine::Debug::LogError("Unobserved task failure: unknown exception");
    }
}

bool OnMainThread() {
    return Engine::Runtime::IsMainThread();
}

void PostToMainThread(std::function<void()> work) {
    Engine::Runtime::PostToMainThread(std::move(work));
}
}  // namespace Detail

WaitAwaiter NextFrame() {
    return {Detail::Wait{Detail::WaitKind::NextFrame}};
}
WaitAwaiter DelayFrames(int frames) {
    Detail::Wait w{Detail::WaitKind::Frames};
    // Zero and negative counts become 1, the shortest wait possible.
    w.frames = frames < 1 ? 1 : frames;
    return {std::move(w)};
}
WaitAwaiter Delay(float seconds) {
    Detail::Wait w{Detail::WaitKind::Scaled};
    w.target = seconds;
    return {std::move(w)};
}
WaitAwaiter DelayRealtime(float seconds) {
    Detail::Wait w{Detail::WaitKind::Realtime};
    w.target = seconds;
    return {std::move(w)};
}
// An empty predicate counts as true, so the wait ends in the next frame.
WaitAwaiter WaitUntil(std::function<bool()> predicate) {
    Detail::Wait w{Detail::WaitKind::Until};
    w.predicate = std::move(predicate);
    return {std::move(w)};
}

bool RunUntilComplete(const Task<void>& task, int maxFrames, float dt) {
    return StepUntil([&task] { return task.IsCompleted(); }, maxFrames, dt);
}

// The condition is asked before each step and once more after the last one, so maxFrames = 0 still
// reports a condition that already holds.
bool StepUntil(const std::function<bool()>& done, int maxFrames, float dt) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        Engine::Runtime::Step(dt);
    }
    return done();
}

// Completion is tested before the deadline, so finished work gives true even with a zero timeout.
// The sleep gives other threads time between steps.
bool StepUntilRealtime(const std::function<bool()>& done, double timeoutSeconds, float dt) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Engine::Runtime::Step(dt);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void PostToWorker(std::function<void()> work) {
    boost::asio::post(s_workers.Get().pool,
                      [work = std::move(work)] { Engine::RunReportingUnhandled(work); });
}

int PendingWaitCount() {
    return static_cast<int>(s_scheduler.Get().waiting.size());
}

}  // namespace Async
