/*
 * Answers whether a listed word may begin at a unit by probing four bit arrays, one indexed
 * directly by unit and three through multiplicative hashes. Clear sizes the arrays and must run
 * before AddPath or a test, as neither checks bounds. AddPath sets bits through the same slot
 * formulas that MayStart and the vector code use to test them, so a recorded path is never missed.
 */
#include "ui/FilterWord/StartFilter.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "ui/FilterWord/CpuFeatures.h"

namespace FilterWord {

void StartFilter::Clear() {
    m_oneEnd.assign(0x10000 / 32, 0);
    // With BITS at 21 each hashed filter takes 65536 words of 32 bits; the one-unit filter above
    // takes 2048.
    m_twoEnd.assign((std::size_t{1} << BITS) / 32, 0);
    m_threeEnd.assign((std::size_t{1} << BITS) / 32, 0);
    m_fourPath.assign((std::size_t{1} << BITS) / 32, 0);
}

void StartFilter::AddPath(const char16_t* units, unsigned depth, bool wordEnd) {
    const auto set = [](std::vector<std::uint32_t>& bits, std::uint32_t bit) {
        // Bit 70 lands in word 2 (70 >> 5) as bit 6 (70 & 31), the split that Test and BitOf read
        // back.
        bits[bit >> 5] |= 1u << (bit & 31);
    };
    switch (depth) {
        case 1:
            if (wordEnd) set(m_oneEnd, units[0]);
            break;
        case 2:
            if (wordEnd) set(m_twoEnd, TwoSlot(units[0], units[1]));
            break;
        case 3:
            if (wordEnd) set(m_threeEnd, ThreeSlot(units[0], units[1], units[2]));
            break;
        // Set whether or not a word ends here, because a longer word is known to the filters only
        // by its first four units. Shorter paths count only at a word end; otherwise mere prefixes
        // would answer yes.
        case 4:
            set(m_fourPath, FourSlot(units[0], units[1], units[2], units[3]));
            break;
        default:
            break;
    }
}

bool StartFilter::MayStart(const char16_t* units) const {
    const std::uint32_t a = units[0], b = units[1], c = units[2], d = units[3];
    // Every filter is read, so no branch depends on the text until the answer.
    return (Test(m_oneEnd, a) | Test(m_twoEnd, TwoSlot(a, b)) | Test(m_threeEnd, ThreeSlot(a, b, c)) |
            Test(m_fourPath, FourSlot(a, b, c, d))) != 0;
}

#ifdef QOV_FILTER_AVX512
// GCC 12's vector headers leave pass-through operands undefined on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
namespace {
QOV_FILTER_AVX512 inline __m512i Widen16(const char16_t* at) {
    return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
}
// Keeps the low 32 bits of each product, the same wrap-around as the unsigned arithmetic in the
// scalar slot functions.
QOV_FILTER_AVX512 inline __m512i Times(__m512i v, std::uint32_t k) {
    return _mm512_mullo_epi32(v, _mm512_set1_epi32(static_cast<int>(k)));
}
// One gathered word per lane, shifted so that the lane's bit lands in bit 0.
QOV_FILTER_AVX512 inline __m512i BitOf(const std::uint32_t* bits, __m512i slot) {
    const __m512i word = _mm512_i32gather_epi32(_mm512_srli_epi32(slot, 5), bits, 4);
    return _mm512_srlv_epi32(word, _mm512_and_si512(slot, _mm512_set1_epi32(31)));
}
}  // namespace

QOV_FILTER_AVX512 std::uint32_t StartFilter::MayStart16Avx512(const char16_t* units) const {
    // Each load starts one unit later, so lane j holds units[j] to units[j + 3]; the last load
    // reads up to units[18].
    const __m512i a = Widen16(units), b = Widen16(units + 1), c = Widen16(units + 2), d = Widen16(units + 3);
    // The multipliers must stay equal to those in TwoSlot, ThreeSlot and FourSlot, or these
    // look-ups would miss bits that AddPath set.
    const __m512i two = _mm512_add_epi32(Times(a, 0x9E3779B1u), Times(b, 0x85EBCA77u));
    const __m512i three = _mm512_add_epi32(_mm512_add_epi32(Times(a, 0xC2B2AE3Du), Times(b, 0x27D4EB2Fu)),
                                           Times(c, 0x165667B1u));
    const __m512i four = _mm512_add_epi32(_mm512_add_epi32(Times(a, 0x8DA6B343u), Times(b, 0xD8163841u)),
                                          _mm512_add_epi32(Times(c, 0xCB1AB31Fu), Times(d, 0x6C8E9CF5u)));
    const __m512i any = _mm512_or_si512(
        _mm512_or_si512(BitOf(m_oneEnd.data(), a), BitOf(m_twoEnd.data(), _mm512_srli_epi32(two, 32 - BITS))),
        _mm512_or_si512(BitOf(m_threeEnd.data(), _mm512_srli_epi32(three, 32 - BITS)),
                        BitOf(m_fourPath.data(), _mm512_srli_epi32(four, 32 - BITS))));
    // Only bit 0 of a lane is the answer; the shift in BitOf leaves bits of other slots above it.
    return _mm512_test_epi32_mask(any, _mm512_set1_epi32(1));
}
#pragma GCC diagnostic pop
#else
std::uint32_t StartFilter::MayStart16Avx512(const char16_t*) const {
    // A zero mask reads as no start among the 16, so builds with this body depend on MayStart16
    // taking its plain loop.
    return 0;
}
#endif

std::uint32_t StartFilter::MayStart16(const char16_t* units) const {
    if (HasAvx512()) return MayStart16Avx512(units);
    std::uint32_t bits = 0;
    for (unsigned j = 0; j < 16; ++j)
        bits |= static_cast<std::uint32_t>(MayStart(units + j)) << j;
    return bits;
}

}  // namespace FilterWord
