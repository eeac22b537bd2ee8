#pragma once
// SpinLock: a lock for a short critical section taken often and seldom contended: the threads
// other than the main one queue on it for a BiasedLock (the log file buffer's record lock, the
// timer queues).
//
//   Engine::SpinLock lock;
//   std::lock_guard guard(lock);
//
// Taking it is one atomic exchange and letting it go a plain store, where a mutex needs two
// atomic read-modify-writes (each one drains the processor's store buffer). A thread that finds
// it taken spins briefly, then yields its time slice until it is free, so a holder that waits
// on the kernel (a forced log flush writing the file) costs the others processor time, not a
// missed wake-up. Not re-entrant. Any thread; no state beyond the flag, nothing to reset.
#include <atomic>
#include <thread>

#include "engine/CpuRelax.h"

namespace Engine {

class SpinLock {
public:
    void lock() {
        while (m_locked.exchange(true, std::memory_order_acquire)) {
            for (int spins = 0; m_locked.load(std::memory_order_relaxed); ++spins) {
                if (spins < 100)
                    CpuRelax();
                else
                    std::this_thread::yield();
            }
        }
    }
    void unlock() { m_locked.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_locked{false};
};

}  // namespace Engine
