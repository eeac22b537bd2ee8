#pragma once
// Trie: the sensitive-word tree and its masking scan.
//
// Words and texts are UTF-16 code units (UTF-8 overloads convert). A unit is a word character
// when it is an ASCII digit or letter or lies in U+2E80..U+9FFF; every other unit is a symbol.
// Symbols are dropped from listed words and skipped inside a partial match, so "f.o.o" is
// masked like "foo" (one "*" per unit of the matched region, symbols included). The first
// word end reached wins: of "ab" and "abc", only "ab" is ever masked. Masking never changes
// the length in units. Build the tree once, then Filter from one thread (the main thread): the
// first Filter after words were added rebuilds the cached scan tables. Filter allocates only
// its result in the steady state (its work buffers are kept per thread).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/FilterWord/StartFilter.h"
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
    // The scan runs over flat tables built from the tree after words were added: the root's
    // edges in one array indexed by unit, every other edge in one open-addressing hash table
    // keyed by (node, unit), and the start filters.
    //
    // Symbols never start or end a match and inside one they only widen the masked region, so
    // the scan first packs the word units of the text (WordPacker) and matches on those. Before
    // walking the tree from a start it asks the start filters, which turn most starts away.
    struct Scratch;
    void Compile() const;
    // The index of the last word unit of the shortest word starting at units[start], or -1.
    std::ptrdiff_t MatchAt(const char16_t* units, std::size_t count, std::size_t start) const;
    // Starts the loads MatchAt(units, count, start) makes first (units[start, start + 4) readable).
    void PrefetchMatch(const char16_t* units, std::size_t start) const;
    // Masks every match of the packed units; returns whether any was found.
    bool MaskMatches(const Scratch& scratch, std::size_t count, char16_t* out) const;
    // An edge below the root in one 64-bit slot: the key (node << 16 | unit) in the low
    // EDGE_KEY_BITS bits, the target (node << 1 | word end) above it; 0 is an empty slot. So
    // a look-up touches one cache line. Trees stay below MAX_NODES nodes (AddWord refuses more).
    //
    // An edge's probe starts at the slot of the hash of its target's whole path from the root,
    // not of its key: the scan can compute the slots of a start's first edges from the text
    // alone and load them all at once, before the walk knows which nodes it passes.
    static constexpr unsigned EDGE_KEY_BITS = 39;
    static constexpr std::size_t MAX_NODES = std::size_t{1} << (EDGE_KEY_BITS - 16);
    static std::uint64_t PathHash(std::uint64_t pathHash, char16_t c) {
        return (pathHash + c + 1) * 0x9E3779B97F4A7C15ull;
    }
    // The root's edge for a unit: (node << 1) | word end, 0 when the unit starts no word.
    std::uint32_t RootTarget(char16_t c) const { return m_rootTargets[c]; }
    std::uint32_t FindEdge(std::uint32_t node, char16_t c, std::uint64_t pathHash) const {
        const std::uint64_t key = (static_cast<std::uint64_t>(node) << 16) | c;
        constexpr std::uint64_t keyMask = (std::uint64_t{1} << EDGE_KEY_BITS) - 1;
        for (std::size_t slot = pathHash >> m_hashShift;; slot = (slot + 1) & m_hashMask) {
            const std::uint64_t entry = m_edges[slot];
            if ((entry & keyMask) == key) return static_cast<std::uint32_t>(entry >> EDGE_KEY_BITS);
            if (entry == 0) return 0;
        }
    }

    TrieNode m_rootNode;
    mutable bool m_dirty = true;
    mutable std::vector<std::uint32_t> m_rootTargets;  // 65536 root edges
    mutable std::vector<std::uint64_t> m_edges;        // open addressing, see FindEdge
    std::size_t m_nodeCount = 1;
    mutable unsigned m_hashShift = 63;
    mutable std::size_t m_hashMask = 1;
    mutable StartFilter m_startFilter;
};

}  // namespace FilterWord
