#include "ui/FilterWord/Trie.h"

#include <algorithm>

#include "util/StringHelper.h"

namespace FilterWord {

void Trie::AddWord(std::u16string_view word) {
    if (word.empty()) return;
    TrieNode* node = &m_rootNode;
    for (char16_t c : word) {
        if (IsSymbol(c)) continue;
        TrieNode* child = node->GetSubNode(c);
        if (!child) {
            child = node->AddSubNode(c, std::make_unique<TrieNode>());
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

void Trie::Compile() const {
    m_rootBits.assign(0x10000 / 64, 0);
    m_rootEndBits.assign(0x10000 / 64, 0);
    m_rootRank.assign(0x10000 / 64, 0);
    m_edgeFilter.assign((std::size_t{1} << FILTER_BITS) / 64, 0);
    // Number the nodes breadth-first and collect the edges below the root.
    struct Edge {
        std::uint64_t key;
        std::uint32_t target;
    };
    std::vector<Edge> edges;
    std::vector<const TrieNode*> queue{&m_rootNode};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const TrieNode* node = queue[i];
        node->ForEachSubNode([&](char16_t key, const TrieNode& child) {
            const auto index = static_cast<std::uint32_t>(queue.size());
            queue.push_back(&child);
            const std::uint32_t target = (index << 1) | (child.isKeyWordEnd() ? 1u : 0u);
            if (i == 0) {
                m_rootBits[key >> 6] |= std::uint64_t{1} << (key & 63);
                if (child.isKeyWordEnd()) m_rootEndBits[key >> 6] |= std::uint64_t{1} << (key & 63);
            } else {
                edges.push_back({(static_cast<std::uint64_t>(i) << 16) | key, target});
            }
        });
    }
    std::uint32_t rank = 0;
    for (std::size_t w = 0; w < m_rootRank.size(); ++w) {
        m_rootRank[w] = rank;
        rank += static_cast<std::uint32_t>(__builtin_popcountll(m_rootBits[w]));
    }
    // At most half full, so probes stay short.
    unsigned bits = 4;
    while ((std::size_t{1} << bits) < edges.size() * 2)
        ++bits;
    m_hashShift = 64 - bits;
    m_hashMask = (std::size_t{1} << bits) - 1;
    m_edgeKeys.assign(std::size_t{1} << bits, 0);
    m_edgeTargets.assign(std::size_t{1} << bits, 0);
    for (const Edge& e : edges) {
        const std::uint64_t hash = EdgeHash(e.key);
        const std::uint64_t bit = hash >> (64 - FILTER_BITS);
        m_edgeFilter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        std::size_t slot = hash >> m_hashShift;
        while (m_edgeKeys[slot] != 0)
            slot = (slot + 1) & m_hashMask;
        m_edgeKeys[slot] = e.key;
        m_edgeTargets[slot] = e.target;
    }
    m_dirty = false;
}

std::u16string Trie::Filter(std::u16string_view text, bool& isContain) const {
    isContain = false;
    std::u16string out(text);
    if (text.empty()) return out;
    if (m_dirty) Compile();
    const std::size_t length = text.size();
    const char16_t* units = text.data();
    std::size_t begin = 0;
    std::size_t position = 0;
    std::uint32_t node = 0;  // 0 is the root
    while (position < length) {
        if (node == 0) {
            // At the root begin == position: skip every unit that starts no word (symbols never
            // start one), copying nothing since out already holds the text.
            while (position < length && !StartsWord(units[position]))
                ++position;
            if (position == length) break;
            begin = position;
            const std::uint32_t target = RootTarget(units[position]);
            if (target & 1) {
                out[position] = u'*';
                begin = ++position;
                isContain = true;
            } else {
                node = target >> 1;
                ++position;
            }
            continue;
        }
        const char16_t c = units[position];
        if (IsSymbol(c)) {
            ++position;  // inside a partial match a symbol joins the region
            continue;
        }
        const std::uint32_t target = FindEdge(node, c);
        if (target == 0) {
            // text[begin] stays as it is; rescan from the unit after it.
            position = ++begin;
            node = 0;
        } else if (target & 1) {
            for (std::size_t k = begin; k <= position; ++k)
                out[k] = u'*';
            begin = position = position + 1;
            node = 0;
            isContain = true;
        } else {
            node = target >> 1;
            ++position;
        }
    }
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
