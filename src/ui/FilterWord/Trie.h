#pragma once
// Trie: the sensitive-word tree and its masking scan.
//
// Words and texts are UTF-16 code units (UTF-8 overloads convert). A unit is a word character
// when it is an ASCII digit or letter or lies in U+2E80..U+9FFF; every other unit is a symbol.
// Symbols are dropped from listed words and skipped inside a partial match, so "f.o.o" is
// masked like "foo" (one "*" per unit of the matched region, symbols included). The first
// word end reached wins: of "ab" and "abc", only "ab" is ever masked. Masking never changes
// the length in units. Build the tree once, then Filter from one thread (the main thread): the
// first Filter after words were added rebuilds the cached scan tables.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/FilterWord/TrieNode.h"

namespace FilterWord {

class Trie {
public:
    static constexpr std::string_view DEFAULT_REPLACEMENT = "***";  // kept for callers; unused by Filter

    Trie() = default;

    static bool IsSymbol(char16_t c) {
        const bool word = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                          (c >= 0x2E80 && c <= 0x9FFF);
        return !word;
    }

    void AddWord(std::u16string_view word);
    void AddWord(std::string_view utf8Word);
    void AddWords(std::span<const std::string> words);
    void AddWords(std::span<const std::u16string> words);

    std::u16string Filter(std::u16string_view text, bool& isContain) const;
    std::string Filter(std::string_view utf8Text, bool& isContain) const;

    const TrieNode& rootNode() const { return m_rootNode; }

private:
    // The scan runs over a flat copy of the tree, rebuilt after words were added. Nodes are
    // numbered breadth-first, so the root's children are 1..R in key order: a bit per unit says
    // whether it starts a word, and its node is found by counting set bits (all L1-sized).
    // Every other edge lives in one open-addressing hash table keyed by (node, unit), behind a
    // bit filter that turns away most missing edges without touching the table. An edge target
    // is (node index << 1) | word end; 0 means none.
    static constexpr unsigned FILTER_BITS = 18;
    void Compile() const;
    static std::uint64_t EdgeHash(std::uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }
    bool StartsWord(char16_t c) const { return (m_rootBits[c >> 6] >> (c & 63)) & 1; }
    std::uint32_t RootTarget(char16_t c) const {
        const std::uint64_t below = m_rootBits[c >> 6] & ((std::uint64_t{1} << (c & 63)) - 1);
        const std::uint32_t node =
            1 + m_rootRank[c >> 6] + static_cast<std::uint32_t>(__builtin_popcountll(below));
        return (node << 1) | static_cast<std::uint32_t>((m_rootEndBits[c >> 6] >> (c & 63)) & 1);
    }
    std::uint32_t FindEdge(std::uint32_t node, char16_t c) const {
        const std::uint64_t key = (static_cast<std::uint64_t>(node) << 16) | c;
        const std::uint64_t hash = EdgeHash(key);
        const std::uint64_t bit = hash >> (64 - FILTER_BITS);
        if (!((m_edgeFilter[bit >> 6] >> (bit & 63)) & 1)) return 0;
        for (std::size_t slot = hash >> m_hashShift;; slot = (slot + 1) & m_hashMask) {
            const std::uint64_t k = m_edgeKeys[slot];
            if (k == key) return m_edgeTargets[slot];
            if (k == 0) return 0;
        }
    }

    TrieNode m_rootNode;
    mutable bool m_dirty = true;
    mutable std::vector<std::uint64_t> m_rootBits;     // 65536 bits: unit starts a word
    mutable std::vector<std::uint64_t> m_rootEndBits;  // 65536 bits: unit alone is a word
    mutable std::vector<std::uint32_t> m_rootRank;     // set root bits before each 64-bit word
    mutable std::vector<std::uint64_t> m_edgeFilter;   // 2^FILTER_BITS bits over edge hashes
    mutable std::vector<std::uint64_t> m_edgeKeys;     // (node << 16) | unit, 0 = empty slot
    mutable std::vector<std::uint32_t> m_edgeTargets;
    mutable unsigned m_hashShift = 63;
    mutable std::size_t m_hashMask = 1;
};

}  // namespace FilterWord
