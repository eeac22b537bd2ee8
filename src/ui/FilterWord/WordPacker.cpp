/*
 * Packs the word units of a text with a plain loop, or 32 at a time with AVX-512, where the same
 * loop finishes the tail. In both, the output count never passes the read index, which bounds the
 * stores. Entries behind the returned count are leftovers without meaning.
 */
#include "ui/FilterWord/WordPacker.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "ui/FilterWord/CpuFeatures.h"
#include "ui/FilterWord/Trie.h"

namespace FilterWord {
namespace {

std::size_t PackScalar(const char16_t* text, std::size_t begin, std::size_t length, char16_t* units,
                       std::uint32_t* positions, std::size_t count) {
    for (std::size_t k = begin; k < length; ++k) {
        const char16_t c = text[k];
        // The unit is stored before it is classified, which avoids a branch; a symbol leaves count
        // alone and the next unit overwrites it. For "a.b" the dot goes to index 1, then b
        // replaces it, giving count 2 and positions 0 and 2.
        units[count] = c;
        positions[count] = static_cast<std::uint32_t>(k);
        count += Trie::IsSymbol(c) ? 0 : 1;
    }
    return count;
}

#ifdef QOV_FILTER_AVX512
QOV_FILTER_AVX512 __mmask32 InRange(__m512i v, unsigned short low, unsigned short high) {
    // One unsigned comparison checks both ends, since a unit below low wraps to a large value: for
    // '0' to '9', '/' becomes 0xFFFF, which is above 9.
    return _mm512_cmple_epu16_mask(_mm512_sub_epi16(v, _mm512_set1_epi16(static_cast<short>(low))),
                                   _mm512_set1_epi16(static_cast<short>(high - low)));
}

// 32 units a step: classify in one vector, compress the word units and their positions into
// registers and store them whole (compressing in a register is fast where a compressing
// store is not).
QOV_FILTER_AVX512 std::size_t PackAvx512(const char16_t* text, std::size_t length, char16_t* units,
                                         std::uint32_t* positions) {
    const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    std::size_t count = 0;
    std::size_t k = 0;
    for (; k + 32 <= length; k += 32) {
        const __m512i v = _mm512_loadu_si512(text + k);
        const __mmask32 word =
            InRange(v, '0', '9') | InRange(v, 'A', 'Z') | InRange(v, 'a', 'z') | InRange(v, 0x2E80, 0x9FFF);
        // Stores 32 entries even when fewer are word units; the next step overwrites the zeros
        // behind them. As count is at most k, this store ends within length.
        _mm512_storeu_si512(units + count, _mm512_maskz_compress_epi16(word, v));
        const __m512i first = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(k)), lanes);
        const __m512i second = _mm512_add_epi32(first, _mm512_set1_epi32(16));
        const auto low = static_cast<__mmask16>(word);
        const auto high = static_cast<__mmask16>(word >> 16);
        const auto lowCount = static_cast<std::size_t>(__builtin_popcount(low));
        _mm512_storeu_si512(positions + count, _mm512_maskz_compress_epi32(low, first));
        // A vector holds only 16 positions, so each half is stored separately. The high half must
        // come second: with 5 word units in the low half it starts at count + 5, over the zeros
        // left by the first store.
        _mm512_storeu_si512(positions + count + lowCount, _mm512_maskz_compress_epi32(high, second));
        count += lowCount + static_cast<std::size_t>(__builtin_popcount(high));
    }
    return PackScalar(text, k, length, units, positions, count);
}
#endif

}  // namespace

std::size_t PackWordUnits(const char16_t* text, std::size_t length, char16_t* units,
                          std::uint32_t* positions) {
#ifdef QOV_FILTER_AVX512
    if (HasAvx512()) return PackAvx512(text, length, units, positions);
#endif
    return PackScalar(text, 0, length, units, positions, 0);
}

}  // namespace FilterWord
