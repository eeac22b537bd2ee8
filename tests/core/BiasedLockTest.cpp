// The record lock biased to the main thread: mutual exclusion between the main thread's free
// path and other threads' barrier path (run under ThreadSanitizer too).
#include "core/BiasedLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Runtime.h"

namespace {

TEST(BiasedLockTest, TheMainThreadAndOthersNeverHoldItTogether) {
    ASSERT_TRUE(Engine::Runtime::IsMainThread());
    constexpr int OTHERS = 3;
    constexpr int ROUNDS = 1000;
    constexpr long long SECTION = 5000;
    Core::BiasedLock lock;
    long long total = 0;  // plain data: only ever touched under the lock
    std::atomic<int> holders{0};
    std::atomic<int> overlaps{0};
    auto round = [&] {
        std::lock_guard guard(lock);
        if (holders.fetch_add(1) != 0) ++overlaps;
        for (int i = 0; i < SECTION; ++i) {  // longer than the other side's barrier
            const long long before = total;
            asm volatile("" ::: "memory");
            total = before + 1;
        }
        holders.fetch_sub(1);
    };
    std::atomic<int> running{OTHERS};
    std::vector<std::thread> others;
    others.reserve(OTHERS);
    for (int t = 0; t < OTHERS; ++t) {
        others.emplace_back([&] {
            for (int i = 0; i < ROUNDS; ++i) {
                round();
                std::this_thread::yield();  // room for the main thread in between
            }
            running.fetch_sub(1);
        });
    }
    long long mainRounds = 0;
    while (running.load() > 0 || mainRounds < ROUNDS) {  // the main thread takes it all along
        round();
        ++mainRounds;
    }
    for (std::thread& t : others)
        t.join();
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(total, SECTION * (mainRounds + static_cast<long long>(OTHERS) * ROUNDS));
}

}  // namespace
