#include "ui/FilterWord/Trie.h"

#include <algorithm>

#include "engine/Log.h"
#include "ui/FilterWord/WordPacker.h"
#include "util/StringHelper.h"

namespace FilterWord {

void Trie::AddWord(std::u16string_view word) {
    if (word.empty()) return;
    TrieNode* node = &m_rootNode;
    for (char16_t c : word) {
        if (IsSymbol(c)) continue;
        TrieNode* child = node->GetSubNode(c);
        if (!child) {
            if (m_nodeCount == MAX_NODES) {
                Engine::Debug::LogWarning("FilterWord: the word tree is full; a word was not added");
                return;
            }
            child = node->AddSubNode(c, std::make_unique<TrieNode>());
            ++m_nodeCount;
            m_dirty = true;
        }
        node = child;
    }
    // The word ends at its last word character, even when symbols follow it (a list entry
    // followed by a line break); a word of symbols only adds nothing.
    if (node != &m_rootNode && !node->isKeyWordEnd()) {
        node->isKeyWordEnd(true);
        m_dirty = true;
    }
}

void Trie::AddWord(std::string_view utf8Word) {
    AddWord(Core::StringHelper::ToUtf16(utf8Word));
}

void Trie::AddWords(std::span<const std::string> words) {
    for (const auto& word : words)
        AddWord(std::string_view(word));
}

void Trie::AddWords(std::span<const std::u16string> words) {
    for (const auto& word : words)
        AddWord(std::u16string_view(word));
}

// Work buffers of one Filter call: the word units of the text and the position of each in the
// text, with room behind the last unit for the packer's whole-vector stores and the start
// filters' look-ahead (zeros there, which no word holds).
struct Trie::Scratch {
    std::vector<char16_t> units;
    std::vector<std::uint32_t> positions;
};

void Trie::Compile() const {
    m_rootTargets.assign(0x10000, 0);
    m_startFilter.Clear();
    // Number the nodes breadth-first and collect the edges below the root; the first four
    // units of each node's path go to the start filters.
    struct Edge {
        std::uint64_t key;
        std::uint64_t pathHash;
        std::uint32_t target;
    };
    struct Visit {
        const TrieNode* node;
        unsigned depth;
        std::uint64_t pathHash;
        char16_t path[4];
    };
    std::vector<Edge> edges;
    std::vector<Visit> queue{{&m_rootNode, 0, 0, {}}};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const Visit visit = queue[i];
        visit.node->ForEachSubNode([&](char16_t key, const TrieNode& child) {
            const auto index = static_cast<std::uint32_t>(queue.size());
            const bool end = child.isKeyWordEnd();
            const std::uint32_t target = (index << 1) | (end ? 1u : 0u);
            Visit next{&child,
                       visit.depth + 1,
                       PathHash(visit.pathHash, key),
                       {visit.path[0], visit.path[1], visit.path[2], visit.path[3]}};
            if (visit.depth < 4) {
                next.path[visit.depth] = key;
                m_startFilter.AddPath(next.path, next.depth, end);
            }
            if (i == 0)
                m_rootTargets[key] = target;
            else
                edges.push_back({(static_cast<std::uint64_t>(i) << 16) | key, next.pathHash, target});
            queue.push_back(next);
        });
    }
    // At most two thirds full: probes stay short and mostly inside one cache line.
    unsigned bits = 4;
    while ((std::size_t{1} << bits) * 2 < edges.size() * 3)
        ++bits;
    m_hashShift = 64 - bits;
    m_hashMask = (std::size_t{1} << bits) - 1;
    m_edges.assign(std::size_t{1} << bits, 0);
    for (const Edge& e : edges) {
        std::size_t slot = e.pathHash >> m_hashShift;
        while (m_edges[slot] != 0)
            slot = (slot + 1) & m_hashMask;
        m_edges[slot] = e.key | (std::uint64_t{e.target} << EDGE_KEY_BITS);
    }
    m_dirty = false;
}

std::ptrdiff_t Trie::MatchAt(const char16_t* units, std::size_t count, std::size_t start) const {
    std::uint32_t target = RootTarget(units[start]);
    if (target == 0) return -1;
    std::uint64_t pathHash = PathHash(0, units[start]);
    for (std::size_t k = start;;) {
        if (target & 1) return static_cast<std::ptrdiff_t>(k);
        if (++k == count) return -1;
        pathHash = PathHash(pathHash, units[k]);
        target = FindEdge(target >> 1, units[k], pathHash);
        if (target == 0) return -1;
    }
}

void Trie::PrefetchMatch(const char16_t* units, std::size_t start) const {
    __builtin_prefetch(&m_rootTargets[units[start]]);
    std::uint64_t pathHash = PathHash(0, units[start]);
    for (std::size_t k = 1; k < 4; ++k) {
        pathHash = PathHash(pathHash, units[start + k]);
        __builtin_prefetch(&m_edges[pathHash >> m_hashShift]);
    }
}

bool Trie::MaskMatches(const Scratch& scratch, std::size_t count, char16_t* out) const {
    const char16_t* units = scratch.units.data();
    const std::uint32_t* positions = scratch.positions.data();
    // A chunk at a time: the start filters pick the candidates of the whole chunk, their first
    // tree loads are started together, then the candidates are walked in order. A start the
    // last match covers is skipped (the filters' answer for a start does not depend on what
    // came before it).
    constexpr std::size_t CHUNK = 1024;
    static_assert(CHUNK % 16 == 0);
    std::uint32_t masks[CHUNK / 16];
    std::uint32_t candidates[CHUNK];
    bool found = false;
    std::size_t resume = 0;
    for (std::size_t base = 0; base < count; base += CHUNK) {
        const std::size_t blocks = (std::min(count - base, CHUNK) + 15) / 16;
        m_startFilter.MayStartBlocks(units + base, blocks, masks);
        std::size_t n = 0;
        for (std::size_t b = 0; b < blocks; ++b) {
            for (std::uint32_t m = masks[b]; m != 0; m &= m - 1) {
                const std::size_t start = base + b * 16 + static_cast<std::size_t>(__builtin_ctz(m));
                PrefetchMatch(units, start);
                candidates[n++] = static_cast<std::uint32_t>(start);
            }
        }
        for (std::size_t c = 0; c < n; ++c) {
            const std::size_t start = candidates[c];
            if (start < resume) continue;
            if (start >= count) break;
            const std::ptrdiff_t last = MatchAt(units, count, start);
            if (last < 0) continue;
            // The masked region runs from the first to the last word unit, symbols between included.
            std::fill(out + positions[start], out + positions[last] + 1, u'*');
            found = true;
            resume = static_cast<std::size_t>(last) + 1;
        }
    }
    return found;
}

std::u16string Trie::Filter(std::u16string_view text, bool& isContain) const {
    isContain = false;
    std::u16string out(text);
    if (text.empty()) return out;
    if (m_dirty) Compile();
    thread_local Scratch scratch;
    const std::size_t length = text.size();
    if (scratch.units.size() < length + PACK_SLACK) {
        scratch.units.resize(length + PACK_SLACK);
        scratch.positions.resize(length + PACK_SLACK);
    }
    const std::size_t count =
        PackWordUnits(text.data(), length, scratch.units.data(), scratch.positions.data());
    std::fill_n(scratch.units.data() + count, 16 + StartFilter::LOOKAHEAD, u'\0');
    isContain = MaskMatches(scratch, count, out.data());
    return out;
}

std::string Trie::Filter(std::string_view utf8Text, bool& isContain) const {
    if (utf8Text.empty()) {
        isContain = false;
        return std::string(utf8Text);
    }
    return Core::StringHelper::ToUtf8(Filter(Core::StringHelper::ToUtf16(utf8Text), isContain));
}

}  // namespace FilterWord
