/*
 * Answers from bit tables whether a listed word may begin at each unit of a packed text. Clear
 * gives the tables their size and must run before AddPath or any test; after the last AddPath the
 * tables are only read. MayStartBlocks picks one of three paths and hands it 16 starts at a time.
 * The vector paths write out the hashes of TwoSlot, ThreeSlot and FourSlot by hand, so a
 * multiplier or shift changed in one place must change in all, or listed words go unfound.
 */
#include "ui/FilterWord/StartFilter.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "ui/FilterWord/CpuFeatures.h"

namespace FilterWord {

// Sizes the tables as well as zeroing them: 2048 words for the one-unit table and 65536 words for
// each hashed one, so any slot a lookup computes is in range.
void StartFilter::Clear() {
    m_anyOneUnitWord = false;
    m_oneEnd.assign(0x10000 / 32, 0);
    m_twoEnd.assign((std::size_t{1} << BITS) / 32, 0);
    m_threeEnd.assign((std::size_t{1} << BITS) / 32, 0);
    m_fourPath.assign((std::size_t{1} << BITS) / 32, 0);
}

// Depths one to three leave a bit only where a word ends, since a longer word is found by its
// first four units. A six-unit word with no shorter word inside its path sets a single bit, at
// depth four, whether or not a word ends there.
void StartFilter::AddPath(const char16_t* units, unsigned depth, bool wordEnd) {
    const auto set = [](std::vector<std::uint32_t>& bits, std::uint32_t bit) {
        // Bit 70 lands in word 2 (70 >> 5) at position 6 (70 & 31); every lookup splits its slot
        // the same way.
        bits[bit >> 5] |= 1u << (bit & 31);
    };
    switch (depth) {
        case 1:
            if (wordEnd) set(m_oneEnd, units[0]);
            m_anyOneUnitWord = m_anyOneUnitWord || wordEnd;
            break;
        case 2:
            if (wordEnd) set(m_twoEnd, TwoSlot(units[0], units[1]));
            break;
        case 3:
            if (wordEnd) set(m_threeEnd, ThreeSlot(units[0], units[1], units[2]));
            break;
        case 4:
            set(m_fourPath, FourSlot(units[0], units[1], units[2], units[3]));
            break;
        default:
            break;
    }
}

bool StartFilter::MayStart(const char16_t* units) const {
    const std::uint32_t a = units[0], b = units[1], c = units[2], d = units[3];
    // Every filter in use is read, so no branch depends on the text until the answer.
    const std::uint32_t one = m_anyOneUnitWord ? Test(m_oneEnd, a) : 0;
    return (one | Test(m_twoEnd, TwoSlot(a, b)) | Test(m_threeEnd, ThreeSlot(a, b, c)) |
            Test(m_fourPath, FourSlot(a, b, c, d))) != 0;
}

#ifdef QOV_FILTER_AVX512
// GCC 12's vector headers leave pass-through operands undefined on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
namespace {
QOV_FILTER_AVX512 inline __m512i Widen16(const char16_t* at) {
    // The load is unaligned because callers pass addresses one unit apart; zero extension keeps
    // units from 0x8000 up positive, as in the scalar code.
    return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
}
QOV_FILTER_AVX512 inline __m512i Times(__m512i v, std::uint32_t k) {
    // Keeps the low 32 bits of each product, which matches the wrapping unsigned multiply of the
    // slot functions.
    return _mm512_mullo_epi32(v, _mm512_set1_epi32(static_cast<int>(k)));
}
// One gathered word per lane, shifted so that the lane's bit lands in bit 0.
QOV_FILTER_AVX512 inline __m512i BitOf(const std::uint32_t* bits, __m512i slot) {
    // The scale of 4 turns a word index into a byte offset.
    const __m512i word = _mm512_i32gather_epi32(_mm512_srli_epi32(slot, 5), bits, 4);
    return _mm512_srlv_epi32(word, _mm512_and_si512(slot, _mm512_set1_epi32(31)));
}
}  // namespace

QOV_FILTER_AVX512 std::uint32_t StartFilter::MayStart16Avx512(const char16_t* units) const {
    // Four overlapping loads put units[j] to units[j + 3] in lane j of a, b, c and d. The last
    // load ends at units[18], which is why a block needs LOOKAHEAD units past its 16 starts.
    const __m512i a = Widen16(units), b = Widen16(units + 1), c = Widen16(units + 2), d = Widen16(units + 3);
    const __m512i ab = _mm512_or_si512(a, _mm512_slli_epi32(b, 16));
    const __m512i cd = _mm512_or_si512(c, _mm512_slli_epi32(d, 16));
    const __m512i two = Times(ab, 0x9E3779B1u);
    const __m512i three = _mm512_add_epi32(Times(ab, 0xC2B2AE3Du), Times(c, 0x27D4EB2Fu));
    const __m512i four = _mm512_add_epi32(Times(ab, 0x8DA6B343u), Times(cd, 0xD8163841u));
    __m512i any =
        _mm512_or_si512(BitOf(m_twoEnd.data(), _mm512_srli_epi32(two, 32 - BITS)),
                        _mm512_or_si512(BitOf(m_threeEnd.data(), _mm512_srli_epi32(three, 32 - BITS)),
                                        BitOf(m_fourPath.data(), _mm512_srli_epi32(four, 32 - BITS))));
    if (m_anyOneUnitWord) any = _mm512_or_si512(any, BitOf(m_oneEnd.data(), a));
    // The gathered words still carry their neighbours' bits above bit 0, so only bit 0 is tested;
    // lane j becomes bit j of the result.
    return _mm512_test_epi32_mask(any, _mm512_set1_epi32(1));
}

namespace {
QOV_FILTER_AVX2 inline __m256i Widen8(const char16_t* at) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}
QOV_FILTER_AVX2 inline __m256i Times8(__m256i v, std::uint32_t k) {
    return _mm256_mullo_epi32(v, _mm256_set1_epi32(static_cast<int>(k)));
}
}  // namespace

// Eight starts a hashing step, twice; then one scalar load per filter word. The same hashes and
// filters as MayStart, one lane per start.
QOV_FILTER_AVX2 std::uint32_t StartFilter::MayStart16Avx2(const char16_t* units) const {
    // The aligned stores below fault on an address that is not a multiple of 32; the second half
    // starts 8 words, or 32 bytes, in and so stays aligned.
    alignas(32) std::uint32_t two[16], three[16], four[16];
    for (std::size_t half = 0; half < 2; ++half) {
        const char16_t* at = units + half * 8;
        const __m256i a = Widen8(at), b = Widen8(at + 1), c = Widen8(at + 2), d = Widen8(at + 3);
        const __m256i ab = _mm256_or_si256(a, _mm256_slli_epi32(b, 16));
        const __m256i cd = _mm256_or_si256(c, _mm256_slli_epi32(d, 16));
        const __m256i twoHash = Times8(ab, 0x9E3779B1u);
        const __m256i threeHash = _mm256_add_epi32(Times8(ab, 0xC2B2AE3Du), Times8(c, 0x27D4EB2Fu));
        const __m256i fourHash = _mm256_add_epi32(Times8(ab, 0x8DA6B343u), Times8(cd, 0xD8163841u));
        _mm256_store_si256(reinterpret_cast<__m256i*>(two + half * 8), _mm256_srli_epi32(twoHash, 32 - BITS));
        _mm256_store_si256(reinterpret_cast<__m256i*>(three + half * 8),
                           _mm256_srli_epi32(threeHash, 32 - BITS));
        _mm256_store_si256(reinterpret_cast<__m256i*>(four + half * 8),
                           _mm256_srli_epi32(fourHash, 32 - BITS));
    }
    const std::uint32_t* twoEnd = m_twoEnd.data();
    const std::uint32_t* threeEnd = m_threeEnd.data();
    const std::uint32_t* fourPath = m_fourPath.data();
    const auto bitOf = [](const std::uint32_t* bits, std::uint32_t slot) {
        return bits[slot >> 5] >> (slot & 31);
    };
    std::uint32_t result = 0;
    for (unsigned j = 0; j < 16; ++j) {
        const std::uint32_t any =
            bitOf(twoEnd, two[j]) | bitOf(threeEnd, three[j]) | bitOf(fourPath, four[j]);
        result |= (any & 1) << j;
    }
    // Here the unit itself is the slot, with no hashing, so this table gives no collisions.
    if (m_anyOneUnitWord) {
        const std::uint32_t* oneEnd = m_oneEnd.data();
        for (unsigned j = 0; j < 16; ++j)
            result |= (bitOf(oneEnd, units[j]) & 1) << j;
    }
    return result;
}
#pragma GCC diagnostic pop
#else
// Without the vector macro DetectPath returns Plain, so MayStartBlocks never reaches these two
// bodies; they only satisfy the declarations.
std::uint32_t StartFilter::MayStart16Avx512(const char16_t*) const {
    return 0;
}
std::uint32_t StartFilter::MayStart16Avx2(const char16_t*) const {
    return 0;
}
#endif

// A cap changed during a call takes effect at the next one. Callers may round up: 20 units need 2
// blocks, and the answers for starts 20 to 31 come from the padding, so the caller must discard
// them.
void StartFilter::MayStartBlocks(const char16_t* units, std::size_t blocks, std::uint32_t* masks) const {
    switch (ActiveVectorPath()) {
        case VectorPath::Avx512:
            for (std::size_t b = 0; b < blocks; ++b)
                masks[b] = MayStart16Avx512(units + 16 * b);
            return;
        case VectorPath::Avx2:
            for (std::size_t b = 0; b < blocks; ++b)
                masks[b] = MayStart16Avx2(units + 16 * b);
            return;
        case VectorPath::Plain:
            break;
    }
    for (std::size_t b = 0; b < blocks; ++b)
        masks[b] = MayStart16(units + 16 * b);
}

std::uint32_t StartFilter::MayStart16(const char16_t* units) const {
    std::uint32_t bits = 0;
    for (unsigned j = 0; j < 16; ++j)
        bits |= static_cast<std::uint32_t>(MayStart(units + j)) << j;
    return bits;
}

}  // namespace FilterWord
