/*
 * Checks the coroutine tasks against the engine's frame loop: when they resume, how failures
 * travel, how delays count time and on which thread they continue. A task starts running as soon
 * as it is called and then moves on only when frames are stepped. A failure goes to whoever awaits
 * the task, or to the log if nobody does.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "async/Await.h"
#include "async/Task.h"
#include "engine/Runtime.h"
#include "engine/Time.h"
#include "support/EngineTest.h"

namespace {

class TaskTest : public QovTest::EngineTest {};

Async::Task<int> FramesLater(int* resumedAt) {
    co_await Async::NextFrame();
    *resumedAt = Engine::Time::frameCount();
    co_return 42;
}

Async::Task<void> Fails() {
    co_await Async::NextFrame();
    throw std::runtime_error("step failed");
}

Async::Task<std::string> Catches() {
    try {
        co_await Fails();
    } catch (const std::runtime_error& e) {
        co_return std::string("caught ") + e.what();
    }
    co_return "not reached";
}

TEST_F(TaskTest, RunsEagerlyAndResumesInALaterFrame) {
    int resumedAt = -1;
    auto task = FramesLater(&resumedAt);
    EXPECT_FALSE(task.IsCompleted());
    StepFrames(1);
    // The body ran up to its wait during the call, so one step is enough and the counter reads 1.
    EXPECT_EQ(resumedAt, 1);
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(task.Result(), 42);
}

TEST_F(TaskTest, FailurePropagatesToTheAwaiter) {
    auto task = Catches();
    ASSERT_TRUE(Async::RunUntilComplete(task, 10));
    EXPECT_EQ(task.Result(), "caught step failed");
    // Awaiting the failed task counts as observing it, so nothing is logged.
    EXPECT_FALSE(Log().Contains("Unobserved"));
}

TEST_F(TaskTest, UnobservedFailureIsLogged) {
    { Fails(); }
    // The handle is already gone, but the coroutine goes on and fails in the next frame with
    // nobody to receive the error.
    StepFrames(2);
    EXPECT_TRUE(Log().Contains("Unobserved task failure"));
    EXPECT_TRUE(Log().Contains("step failed"));
}

Async::Task<void> Waits(float seconds, bool realtime, double* doneAt) {
    if (realtime)
        co_await Async::DelayRealtime(seconds);
    else
        co_await Async::Delay(seconds);
    *doneAt = Engine::Time::realtimeSinceStartup();
}

TEST_F(TaskTest, DelaysFollowScaledOrRealTime) {
    double scaled = -1, real = -1;
    auto a = Waits(1.0f, false, &scaled);
    auto b = Waits(1.0f, true, &real);
    Engine::Time::SetTimeScale(0.5f);
    // Eight steps make 2.0 s of real time. At half speed that is 1.0 s of scaled time, so the
    // scaled delay ends at 2.0 and the real one at 1.0.
    StepFrames(8, 0.25f);
    EXPECT_DOUBLE_EQ(real, 1.0);
    EXPECT_DOUBLE_EQ(scaled, 2.0);
}

TEST_F(TaskTest, WaitUntilAndDelayFrames) {
    bool ready = false;
    int step = 0;
    // The pointers are parameters because parameters are copied into the coroutine. Captures would
    // be lost with the temporary lambda.
    auto task = [](bool* r, int* s) -> Async::Task<void> {
        co_await Async::DelayFrames(2);
        *s = 1;
        co_await Async::WaitUntil([r] { return *r; });
        *s = 2;
    }(&ready, &step);
    StepFrames(1);
    EXPECT_EQ(step, 0);
    StepFrames(1);
    EXPECT_EQ(step, 1);
    // The condition is still false, so further frames change nothing.
    StepFrames(3);
    EXPECT_EQ(step, 1);
    ready = true;
    StepFrames(1);
    EXPECT_EQ(step, 2);
}

TEST_F(TaskTest, CompletionFromAWorkerResumesOnTheMainThread) {
    Async::TaskCompletionSource<int> source;
    bool onMain = false;
    auto task = [](Async::Task<int> inner, bool* main) -> Async::Task<int> {
        int v = co_await inner;
        *main = Engine::Runtime::IsMainThread();
        co_return v + 1;
    }(source.GetTask(), &onMain);
    // The copied source completes the same task as the original.
    std::thread worker([source]() mutable { source.SetResult(9); });
    worker.join();
    // The result can be set only once. The refused 10 leaves the 9 in place, and the awaiter adds
    // 1 to it.
    EXPECT_FALSE(source.SetResult(10));
    ASSERT_TRUE(Async::RunUntilComplete(task, 5));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(task.Result(), 10);
}

TEST_F(TaskTest, BackgroundWorkCompletesOnTheMainThread) {
    auto task = Async::RunInBackground([] { return std::string("decoded"); });
    // The worker needs real time, so a fixed number of frames would not be reliable.
    ASSERT_TRUE(Async::StepUntilRealtime([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result(), "decoded");
    auto failing = Async::RunInBackground([]() -> int { throw std::runtime_error("bad file"); });
    ASSERT_TRUE(Async::StepUntilRealtime([&] { return failing.IsCompleted(); }));
    // Reading the result throws the worker's exception again on this thread.
    EXPECT_THROW(failing.Result(), std::runtime_error);
}

TEST_F(TaskTest, ResetDestroysWaitingCoroutinesAndTheirAwaiters) {
    // Each coroutine holds a guard that counts its own destruction, one in the inner and one in
    // the outer.
    auto inner = [](int* destroyed) -> Async::Task<void> {
        struct Guard {
            int* d;
            ~Guard() { ++*d; }
        } g{destroyed};
        co_await Async::Delay(100);
    };
    int destroyed = 0;
    auto outer = [](decltype(inner) f, int* d) -> Async::Task<void> {
        struct Guard {
            int* d;
            ~Guard() { ++*d; }
        } g{d};
        co_await f(d);
    }(inner, &destroyed);
    StepFrames(1);
    // Only the inner delay is a pending wait; the outer coroutine waits for the inner task.
    EXPECT_EQ(Async::PendingWaitCount(), 1);
    Engine::Runtime::ResetForTests();
    // Both guards must have run, which shows that destroying the inner coroutine also destroys the
    // one awaiting it.
    EXPECT_EQ(destroyed, 2);
}

}  // namespace
