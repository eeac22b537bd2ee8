#pragma once
// CpuRelax: one step of a short busy wait (the processor's spin-wait hint), for SpinLock and
// the log writer's brief stay awake after a pass. Any thread; no state.
#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Engine {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

}  // namespace Engine
