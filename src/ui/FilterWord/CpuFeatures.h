#pragma once
// The vector instructions the word filter may use. Functions marked QOV_FILTER_AVX512 are
// compiled for AVX-512 (F, BW, VBMI2) and may only run when HasAvx512() says so; functions
// marked QOV_FILTER_AVX2 are compiled for AVX2 and may only run when HasAvx2() says so. Every
// such function has a plain twin that gives the same answers.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QOV_FILTER_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt")))
#define QOV_FILTER_AVX2 __attribute__((target("avx2,popcnt")))
#endif

namespace FilterWord {

// The widest path the scan uses: the best the processor has, capped by LimitVectorPath.
enum class VectorPath { Plain = 0, Avx2 = 1, Avx512 = 2 };

// The best path this processor can run, whatever the cap.
VectorPath ProcessorVectorPath();
// The path in use: min(ProcessorVectorPath(), the cap).
VectorPath ActiveVectorPath();
// Caps the path (tests and benchmarks check each path on the same machine). Default: Avx512.
void LimitVectorPath(VectorPath widest);

inline bool HasAvx512() {
    return ActiveVectorPath() == VectorPath::Avx512;
}
inline bool HasAvx2() {
    return ActiveVectorPath() == VectorPath::Avx2;
}
// true: the best path; false: the plain one.
inline void UseVectorInstructions(bool use) {
    LimitVectorPath(use ? VectorPath::Avx512 : VectorPath::Plain);
}

const char* VectorPathName(VectorPath path);

}  // namespace FilterWord
