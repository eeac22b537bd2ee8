#pragma once
// Trie: the sensitive-word tree and its masking scan.
//
// Words and texts are UTF-16 code units (UTF-8 overloads convert). A unit is a word character
// when it is an ASCII digit or letter or lies in U+2E80..U+9FFF; every other unit is a symbol.
// Symbols are dropped from listed words and skipped inside a partial match, so "f.o.o" is
// masked like "foo" (one "*" per unit of the matched region, symbols included). The first
// word end reached wins: of "ab" and "abc", only "ab" is ever masked. Masking never changes
// the length in units. Build the tree once, then Filter from the main thread; Filter does not
// modify the tree.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/FilterWord/TrieNode.h"

namespace FilterWord {

class Trie {
public:
    static constexpr std::string_view DEFAULT_REPLACEMENT = "***";  // kept for callers; unused by Filter

    Trie();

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
    TrieNode m_rootNode;
    // The root's children indexed directly by unit: the scan probes the root at almost every
    // position, so this one probe is a single load.
    std::vector<const TrieNode*> m_rootIndex;
};

}  // namespace FilterWord
