/*
 * Squeezes the symbols out of a text in a single pass, taking 32, 16 or one unit at a time
 * depending on the build and the processor. The vector packers handle whole blocks, then hand the
 * remaining units and the count reached so far to PackScalar, so each path yields the same units
 * and positions. All three write more than they keep: entries at or past the running count are
 * leftovers that a later write may replace, and only the returned count says where the result
 * ends.
 */
#include "ui/FilterWord/WordPacker.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "ui/FilterWord/CpuFeatures.h"
#include "ui/FilterWord/Trie.h"

namespace FilterWord {
namespace {

// Writes without branching: each unit goes to units[count], and count moves on only for a word
// unit, so a symbol is overwritten by what follows. For "a.b" the dot lands in slot 1, then "b"
// replaces it, leaving count 2 and positions 0 and 2.
std::size_t PackScalar(const char16_t* text, std::size_t begin, std::size_t length, char16_t* units,
                       std::uint32_t* positions, std::size_t count) {
    for (std::size_t k = begin; k < length; ++k) {
        const char16_t c = text[k];
        units[count] = c;
        positions[count] = static_cast<std::uint32_t>(k);
        count += Trie::IsSymbol(c) ? 0 : 1;
    }
    return count;
}

#ifdef QOV_FILTER_AVX512
// One unsigned comparison tests both bounds, because a unit below low wraps round to a large
// value: for '0' to '9', "/" becomes 0xFFFF, which is above 9.
QOV_FILTER_AVX512 __mmask32 InRange(__m512i v, unsigned short low, unsigned short high) {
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
        // These ranges must match Trie::IsSymbol, which decides for the scalar tail; otherwise a
        // unit's class would depend on where it falls in the text.
        const __mmask32 word =
            InRange(v, '0', '9') | InRange(v, 'A', 'Z') | InRange(v, 'a', 'z') | InRange(v, 0x2E80, 0x9FFF);
        _mm512_storeu_si512(units + count, _mm512_maskz_compress_epi16(word, v));
        const __m512i first = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(k)), lanes);
        const __m512i second = _mm512_add_epi32(first, _mm512_set1_epi32(16));
        const auto low = static_cast<__mmask16>(word);
        const auto high = static_cast<__mmask16>(word >> 16);
        const auto lowCount = static_cast<std::size_t>(__builtin_popcount(low));
        _mm512_storeu_si512(positions + count, _mm512_maskz_compress_epi32(low, first));
        // A position takes 32 bits, so 32 units need two vectors; the second is stored right after
        // the lowCount valid entries of the first, over its zero filler.
        _mm512_storeu_si512(positions + count + lowCount, _mm512_maskz_compress_epi32(high, second));
        count += lowCount + static_cast<std::size_t>(__builtin_popcount(high));
    }
    return PackScalar(text, k, length, units, positions, count);
}
#endif

#ifdef QOV_FILTER_AVX2
// Compression tables for eight lanes: for each mask, the lanes whose bit is set, in order.
struct CompressTables {
    alignas(16) std::uint8_t bytes[256][16];  // byte shuffle of eight 16-bit lanes
    alignas(32) std::uint32_t lanes[256][8];  // lane permutation of eight 32-bit lanes
};

// Fills both tables at compile time. Mask 0b00000101 keeps lanes 0 and 2: its shuffle starts 0, 1,
// 4, 5 and its permutation 0, 2. The permutation cannot zero its unused tail as the shuffle does,
// so it repeats lane 0 there; the count leaves both tails out.
constexpr CompressTables MakeCompressTables() {
    CompressTables t{};
    for (std::size_t mask = 0; mask < 256; ++mask) {
        std::size_t out = 0;
        for (std::size_t lane = 0; lane < 8; ++lane) {
            if ((mask >> lane & 1) == 0) continue;
            t.bytes[mask][2 * out] = static_cast<std::uint8_t>(2 * lane);
            t.bytes[mask][2 * out + 1] = static_cast<std::uint8_t>(2 * lane + 1);
            t.lanes[mask][out] = static_cast<std::uint32_t>(lane);
            ++out;
        }
        for (; out < 8; ++out) {
            t.bytes[mask][2 * out] = 0x80;  // zero
            t.bytes[mask][2 * out + 1] = 0x80;
            t.lanes[mask][out] = 0;
        }
    }
    return t;
}
constexpr CompressTables kCompress = MakeCompressTables();

// x <= high - low after the subtraction, unsigned: min(x, bound) == x.
QOV_FILTER_AVX2 inline __m256i InRange2(__m256i v, unsigned short low, unsigned short high) {
    const __m256i x = _mm256_sub_epi16(v, _mm256_set1_epi16(static_cast<short>(low)));
    return _mm256_cmpeq_epi16(_mm256_min_epu16(x, _mm256_set1_epi16(static_cast<short>(high - low))), x);
}

// 16 units a step: classify in one vector, then compress each half of eight through the
// tables (AVX2 has no compress instruction) and store it whole.
QOV_FILTER_AVX2 std::size_t PackAvx2(const char16_t* text, std::size_t length, char16_t* units,
                                     std::uint32_t* positions) {
    const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    std::size_t count = 0;
    std::size_t k = 0;
    for (; k + 16 <= length; k += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + k));
        const __m256i word =
            _mm256_or_si256(_mm256_or_si256(InRange2(v, '0', '9'), InRange2(v, 'A', 'Z')),
                            _mm256_or_si256(InRange2(v, 'a', 'z'), InRange2(v, 0x2E80, 0x9FFF)));
        // Each 16-bit lane is 0 or -1, which saturates to a byte of 0 or 0xFF, so movemask yields
        // one bit per unit. Packing two 128-bit halves keeps the bits in text order, where the
        // 256-bit pack would interleave the halves.
        const __m128i packed =
            _mm_packs_epi16(_mm256_castsi256_si128(word), _mm256_extracti128_si256(word, 1));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(packed));
        const __m128i halves[2] = {_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)};
        for (std::size_t half = 0; half < 2; ++half) {
            const unsigned m = (mask >> (half * 8)) & 0xFF;
            const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kCompress.bytes[m]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(units + count),
                             _mm_shuffle_epi8(halves[half], shuffle));
            // For k = 16, the second half and m = 0b101, base holds 24 to 31 and the permutation
            // puts 24 and 26 first.
            const __m256i base = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(k + half * 8)), lanes);
            const __m256i permute = _mm256_load_si256(reinterpret_cast<const __m256i*>(kCompress.lanes[m]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(positions + count),
                                _mm256_permutevar8x32_epi32(base, permute));
            count += static_cast<std::size_t>(__builtin_popcount(m));
        }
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
#ifdef QOV_FILTER_AVX2
    if (HasAvx2()) return PackAvx2(text, length, units, positions);
#endif
    return PackScalar(text, 0, length, units, positions, 0);
}

}  // namespace FilterWord
