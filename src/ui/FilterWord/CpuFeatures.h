#pragma once
// The vector instructions the word filter may use. Functions marked QOV_FILTER_AVX512 are
// compiled for AVX-512 (F, BW, VBMI2) and may only run when HasAvx512() says so; every such
// function has a plain twin that gives the same answers.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QOV_FILTER_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt")))
#endif

namespace FilterWord {

// Whether the vector paths run: the processor has the instructions and they were not turned
// off. Tests turn them off to check the plain paths on the same machine.
bool HasAvx512();
void UseVectorInstructions(bool use);

}  // namespace FilterWord
