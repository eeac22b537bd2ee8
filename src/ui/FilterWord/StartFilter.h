#pragma once
// StartFilter: the word filter's fast test of where a listed word may begin.
//
// The scan works on the packed word units of a text (symbols removed). For a start there it
// asks four bit filters whether a listed word may begin with the next units: a word of one, two
// or three units, or a path of four units of the tree. A "no" is exact; a "yes" may be a hash
// collision, so the caller walks the tree to be sure. Compile adds every path of the tree up to
// four units deep; MayStartBlocks answers for blocks of 16 starts (AVX-512 or AVX2 where the
// processor has them, the same answers from plain code elsewhere). The one-unit filter is read
// only when the tree has a one-unit word. Built once, then read from any thread.
//
// The vector paths hash 16 or 8 starts per instruction. AVX-512 then gathers the filter words;
// AVX2 loads them one by one, since its gathers are slower than scalar loads on the cores we
// run on (measured with bench/text_filter; docs/TEXT.md).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace FilterWord {

class StartFilter {
public:
    static constexpr unsigned BITS = 21;
    // Units read beyond the last start of a block: a block reads units[0, 16 + LOOKAHEAD) from its first.
    static constexpr std::size_t LOOKAHEAD = 3;

    void Clear();
    // Records the path of the first depth units (1..4) of a tree path; wordEnd when a word ends there.
    void AddPath(const char16_t* units, unsigned depth, bool wordEnd);
    // Whether a word may start at units[0] (units[0, 4) readable).
    bool MayStart(const char16_t* units) const;
    // masks[b] bit j set when a word may start at units[16 * b + j], for b in [0, blocks) and
    // j in [0, 16) (units[0, 16 * blocks + LOOKAHEAD) readable). The path is picked once a call.
    void MayStartBlocks(const char16_t* units, std::size_t blocks, std::uint32_t* masks) const;

private:
    // Two units make one 32-bit key, so a slot costs one multiply per pair of units.
    static std::uint32_t Pair(std::uint32_t a, std::uint32_t b) { return a | (b << 16); }
    static std::uint32_t TwoSlot(std::uint32_t a, std::uint32_t b) {
        return (Pair(a, b) * 0x9E3779B1u) >> (32 - BITS);
    }
    static std::uint32_t ThreeSlot(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return (Pair(a, b) * 0xC2B2AE3Du + c * 0x27D4EB2Fu) >> (32 - BITS);
    }
    static std::uint32_t FourSlot(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return (Pair(a, b) * 0x8DA6B343u + Pair(c, d) * 0xD8163841u) >> (32 - BITS);
    }
    static std::uint32_t Test(const std::vector<std::uint32_t>& bits, std::uint32_t bit) {
        return (bits[bit >> 5] >> (bit & 31)) & 1;
    }
    // Bit j set when a word may start at units[j], j in [0, 16): one per path.
    std::uint32_t MayStart16(const char16_t* units) const;
    std::uint32_t MayStart16Avx512(const char16_t* units) const;
    std::uint32_t MayStart16Avx2(const char16_t* units) const;

    bool m_anyOneUnitWord = false;
    std::vector<std::uint32_t> m_oneEnd;  // 65536 bits, by unit
    std::vector<std::uint32_t> m_twoEnd;  // 2^BITS bits each, by slot
    std::vector<std::uint32_t> m_threeEnd;
    std::vector<std::uint32_t> m_fourPath;
};

}  // namespace FilterWord
