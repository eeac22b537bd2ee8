#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/Observable.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "support/EngineTest.h"

namespace {

using Common::Observable;

class ObservableThreadsTest : public QovTest::EngineTest {};

// Worker threads add, remove and post timers while the main thread runs frames; every posted
// one-shot fires exactly once on the main thread and nothing else survives.
TEST_F(ObservableThreadsTest, TimersFromSeveralThreadsWhileTheMainThreadSteps) {
    Engine::GameObject::Create("Observable")->AddComponent<Observable>();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 300;
    std::atomic<int> fired{0};
    std::atomic<int> firedOffMain{0};
    std::atomic<int> hookRuns{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                Observable::NextFrame([&] {
                    if (!Engine::Runtime::IsMainThread()) ++firedOffMain;
                    ++fired;
                });
                const auto cancelled = Observable::Delay(
                    1000, [] {}, 1, std::string("w") + std::to_string(t));
                Observable::DelayFrame(2, [] {});
                Observable::RemoveTimer(cancelled);
                const auto hook = Observable::OnUpdate.Add([&] { ++hookRuns; });
                Observable::OnUpdate.Remove(hook);
            }
            Observable::RemoveTimersByFlag(std::string("w") + std::to_string(t));
        });
    }
    std::thread joiner([&] {
        for (auto& w : workers)
            w.join();
        done = true;
    });
    // Bounded in real time, not in frames: on a loaded machine the main thread may step many
    // frames before the workers are through. The workers are joined whatever happens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool inTime = true;
    while (!done.load() || Observable::TimerCount() > 0) {
        Engine::Runtime::Step(1.0f / 60.0f);
        std::this_thread::yield();
        if (std::chrono::steady_clock::now() > deadline) {
            inTime = false;
            break;
        }
    }
    joiner.join();
    ASSERT_TRUE(inTime) << "the timers did not drain within 60 s";
    EXPECT_EQ(fired.load(), kThreads * kPerThread);
    EXPECT_EQ(firedOffMain.load(), 0);
    EXPECT_TRUE(Observable::OnUpdate.Empty());
}

}  // namespace
