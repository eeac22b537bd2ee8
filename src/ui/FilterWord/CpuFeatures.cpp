/*
 * Tells whether the AVX-512 path may be used: the processor is probed once, on the first call, and
 * a switch that can change at run time is applied on every call.
 */
#include "ui/FilterWord/CpuFeatures.h"

#include <atomic>

namespace FilterWord {
namespace {
std::atomic<bool> s_useVector{true};

bool ProcessorHasAvx512() {
#ifdef QOV_FILTER_AVX512
    // All three extensions must be present.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi2");
#else
    return false;
#endif
}
}  // namespace

bool HasAvx512() {
    static const bool has = ProcessorHasAvx512();
    return has && s_useVector.load(std::memory_order_relaxed);
}

void UseVectorInstructions(bool use) {
    s_useVector.store(use, std::memory_order_relaxed);
}

}  // namespace FilterWord
