/*
 * Chooses the instruction set the word filter scans with. The processor is probed once, and each
 * query takes the smaller of that answer and a process-wide cap, so a cap above the hardware
 * changes nothing.
 */
#include "ui/FilterWord/CpuFeatures.h"

#include <algorithm>
#include <atomic>

namespace FilterWord {
namespace {
std::atomic<int> s_limit{static_cast<int>(VectorPath::Avx512)};

VectorPath DetectPath() {
#ifdef QOV_FILTER_AVX512
    // All three are required, because the target attribute lets the compiler use any of them in a
    // marked function.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi2"))
        return VectorPath::Avx512;
    if (__builtin_cpu_supports("avx2")) return VectorPath::Avx2;
#endif
    return VectorPath::Plain;
}
}  // namespace

VectorPath ProcessorVectorPath() {
    static const VectorPath best = DetectPath();
    return best;
}

VectorPath ActiveVectorPath() {
    return static_cast<VectorPath>(
        std::min(static_cast<int>(ProcessorVectorPath()), s_limit.load(std::memory_order_relaxed)));
}

void LimitVectorPath(VectorPath widest) {
    s_limit.store(static_cast<int>(widest), std::memory_order_relaxed);
}

const char* VectorPathName(VectorPath path) {
    switch (path) {
        case VectorPath::Avx512:
            return "avx512";
        case VectorPath::Avx2:
            return "avx2";
        case VectorPath::Plain:
            break;
    }
    return "plain";
}

}  // namespace FilterWord
