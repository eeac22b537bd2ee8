#pragma once
// BiasedLock: a lock that one thread, the engine's main thread, takes without any atomic
// read-modify-write or memory fence: the log file buffer's record lock, taken for nearly every
// record by the main thread (its log capture) and seldom by others (uncaught exceptions of
// worker threads, SaveLogFile and the file name from elsewhere), and the timer queues' lock
// (nearly every timer is made, cancelled and fired on the main thread; the network's workers
// post a few).
//
//   Engine::BiasedLock lock;
//   std::lock_guard guard(lock);
//
// The main thread announces itself with a plain store and then reads whether another thread
// wants the lock; another thread announces itself, then makes every running thread of the
// process pass a full memory barrier (Linux membarrier, a system call of a few microseconds)
// before it reads whether the main thread holds it. So of two threads that both announce, at
// least one sees the other; the main thread gives way. Where membarrier is not available both
// sides use a full fence, which is then as dear as a spin lock's exchange. Waiting threads
// spin briefly, then yield. Not re-entrant. Any thread; no state beyond the flags.
#include <atomic>

#include "engine/SpinLock.h"

namespace Engine {

class BiasedLock {
public:
    BiasedLock();
    void lock();
    void unlock();

private:
    void LockAsOther();

    const bool m_asymmetric;                // membarrier works: the main thread's fence is free
    std::atomic<bool> m_mainHolds{false};   // the main thread holds or is taking the lock
    std::atomic<bool> m_otherWants{false};  // another thread holds or is taking it
    bool m_heldByMain = false;              // written by the holder only
    SpinLock m_others;                      // one other thread at a time
};

}  // namespace Engine
