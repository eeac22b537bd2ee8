#include "ui/FilterWord/Trie.h"

#include "util/StringHelper.h"

namespace FilterWord {

Trie::Trie() : m_rootIndex(0x10000, nullptr) {}

void Trie::AddWord(std::u16string_view word) {
    if (word.empty()) return;
    TrieNode* node = &m_rootNode;
    for (char16_t c : word) {
        if (IsSymbol(c)) continue;
        TrieNode* child = node->GetSubNode(c);
        if (!child) {
            child = node->AddSubNode(c, std::make_unique<TrieNode>());
            if (node == &m_rootNode) m_rootIndex[c] = child;
        }
        node = child;
    }
    // The word ends at its last word character, even when symbols follow it (a list entry
    // followed by a line break); a word of symbols only adds nothing.
    if (node != &m_rootNode) node->isKeyWordEnd(true);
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

std::u16string Trie::Filter(std::u16string_view text, bool& isContain) const {
    isContain = false;
    std::u16string out(text);
    const std::size_t length = text.size();
    std::size_t begin = 0;
    std::size_t position = 0;
    const TrieNode* node = nullptr;  // nullptr stands for the root
    while (position < length) {
        const char16_t c = text[position];
        if (IsSymbol(c)) {
            // At the root a symbol is copied (already in out); inside a match it joins the region.
            if (!node) begin = position + 1;
            ++position;
            continue;
        }
        const TrieNode* child = node ? node->GetSubNode(c) : m_rootIndex[c];
        if (!child) {
            // text[begin] stays as it is; rescan from the unit after it.
            ++begin;
            position = begin;
            node = nullptr;
        } else if (child->isKeyWordEnd()) {
            for (std::size_t k = begin; k <= position; ++k)
                out[k] = u'*';
            begin = position = position + 1;
            node = nullptr;
            isContain = true;
        } else {
            node = child;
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
