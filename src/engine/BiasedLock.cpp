/*
 * Implements a handshake of two flags: lock picks its path by thread, and unlock undoes the path
 * that m_heldByMain records. Other threads queue on m_others first, so the main thread meets at
 * most one rival at a time. The kind of fence the main thread uses is fixed at construction.
 */
#include "engine/BiasedLock.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "engine/CpuRelax.h"
#include "engine/Runtime.h"

namespace Engine {
namespace {

// Registers the process for expedited private barriers once; false where the kernel (or a
// sandbox) refuses them.
bool AsymmetricFencesAvailable() {
    static const bool available = [] {
        const long commands = ::syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
        return ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    }();
    return available;
}

void Wait(int& spins) {
    if (spins++ < 100)
        CpuRelax();
    else
        std::this_thread::yield();
}

}  // namespace

BiasedLock::BiasedLock() : m_asymmetric(AsymmetricFencesAvailable()) {}

void BiasedLock::lock() {
    if (!Runtime::IsMainThread()) {
        LockAsOther();
        return;
    }
    for (int spins = 0;;) {
        m_mainHolds.store(true, std::memory_order_relaxed);
        if (m_asymmetric)
            std::atomic_signal_fence(std::memory_order_seq_cst);  // the other side's barrier orders it
        else
            std::atomic_thread_fence(std::memory_order_seq_cst);
        if (!m_otherWants.load(std::memory_order_acquire)) break;
        // With the claim still raised, LockAsOther could not leave its loop, and both threads
        // would wait for ever.
        m_mainHolds.store(false, std::memory_order_release);  // give way, then try again
        while (m_otherWants.load(std::memory_order_acquire))
            Wait(spins);
    }
    m_heldByMain = true;
}

void BiasedLock::LockAsOther() {
    m_others.lock();
    m_otherWants.store(true, std::memory_order_relaxed);
    if (!m_asymmetric || ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        std::atomic_thread_fence(std::memory_order_seq_cst);
    for (int spins = 0; m_mainHolds.load(std::memory_order_acquire);)
        Wait(spins);
    m_heldByMain = false;
}

void BiasedLock::unlock() {
    if (m_heldByMain) {
        // Written before the release below, because after it another thread may own the lock and
        // this field.
        m_heldByMain = false;
        m_mainHolds.store(false, std::memory_order_release);
        return;
    }
    // Cleared while m_others is still held; after its release, this store could wipe out the flag
    // the next thread had just raised.
    m_otherWants.store(false, std::memory_order_release);
    m_others.unlock();
}

}  // namespace Engine
