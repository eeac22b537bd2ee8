/*
 * Checks a word filter that replaces listed words with asterisks, one per UTF-16 unit, so text
 * keeps its length. A table of cases runs UTF-8 text through AddWords and Filter, covering symbols
 * inside and around a match, partial matches and overlapping words. Separate tests then look at
 * what those results rest on: the UTF-16 overload, the limits of the symbol class, and the nodes
 * shared by words with a common prefix.
 */
#include "ui/FilterWord/Trie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using FilterWord::Trie;

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct MaskCase {
    const char* name;
    std::vector<std::string> words;
    std::string text;
    std::string expected;
    bool contains;
};

class TrieMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(TrieMaskTest, Masks) {
    const MaskCase& c = GetParam();
    Trie trie;
    trie.AddWords(c.words);
    // Starts as the opposite of the expected flag, so the test fails if Filter leaves it unwritten
    // when nothing matches.
    bool contains = !c.contains;
    EXPECT_EQ(trie.Filter(std::string_view(c.text), contains), c.expected);
    EXPECT_EQ(contains, c.contains);
}

// Symbols are skipped while matching but masked when they lie inside a match: in "a-b-c" the word
// abc covers five characters, giving "*****", while the dots around it are copied. After a failed
// partial match the scan moves on by one character: aab fails at index 0 of "aaab", so that a is
// copied, then matches at index 1, giving "a***". A match ends at the first complete word, so with
// ab and abc listed, "abcd" becomes "**cd". Symbols in listed words are dropped as well, and a
// word with nothing left adds no entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrieMaskTest,
    ::testing::Values(MaskCase{"Empty", {"坏蛋"}, "", "", false},
                      MaskCase{"NoListedWord", {"坏蛋"}, "你好世界", "你好世界", false},
                      MaskCase{"TwoCharacterWordInSentence", {"坏蛋"}, "你是坏蛋吗", "你是**吗", true},
                      MaskCase{"EveryOccurrence", {"坏蛋"}, "坏蛋坏蛋,坏蛋", "****,**", true},
                      MaskCase{"SymbolsInsideMatchAreMasked", {"坏蛋"}, "坏 ，蛋!", "****!", true},
                      MaskCase{"SymbolsOutsideCopied", {"abc"}, "..a-b-c..", "..*****..", true},
                      MaskCase{"PartialMatchAtEndKept", {"坏蛋"}, "你好坏", "你好坏", false},
                      MaskCase{"PartialMatchWithSymbolsAtEndKept", {"abc"}, "xa.b", "xa.b", false},
                      MaskCase{"FailedPartialRescansNextCharacter", {"aab"}, "aaab", "a***", true},
                      MaskCase{"ShortestWordWins", {"abc", "ab"}, "abcd", "**cd", true},
                      MaskCase{"ShortestWordWinsWhicheverAddedFirst", {"ab", "abc"}, "abcd", "**cd", true},
                      MaskCase{"CaseMatters", {"abc"}, "ABC abc", "ABC ***", true},
                      MaskCase{"FullWidthFormsAreSymbols", {"ab"}, "ａｂ ab a１b", "ａｂ ** ***", true},
                      MaskCase{"FullWidthInsideWordIsDropped", {"a１b"}, "ab", "**", true},
                      MaskCase{"WordEndingInLineBreakStillMatches", {"坏蛋\n"}, "大坏蛋", "大**", true},
                      MaskCase{"SymbolOnlyWordAddsNothing", {" !\n", ""}, "a !\n", "a !\n", false},
                      MaskCase{"SurrogatePairInsideMatch",
                               {"ab"},
                               "a\xF0\x9F\x98\x80"
                               "b",
                               "****",
                               true},
                      MaskCase{"Digits", {"110"}, "call 1-1-0!", "call *****!", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrieTest, LengthInUnitsIsKept) {
    Trie trie;
    trie.AddWord(std::u16string_view(u"坏蛋"));
    bool contains = false;
    // Six units: x, 坏, two surrogates for the emoji, 蛋 and y. The match spans the middle four,
    // hence four asterisks. Masking per code point would give three and shorten the text.
    const std::u16string text = u"x坏\U0001F600蛋y";
    const std::u16string out = trie.Filter(text, contains);
    EXPECT_TRUE(contains);
    EXPECT_EQ(out.size(), text.size());
    EXPECT_EQ(out, std::u16string(u"x****y"));
}

TEST(TrieTest, SymbolClasses) {
    // CJK punctuation such as 。 (U+3002) lies inside U+2E80..U+9FFF and so counts as a word character.
    for (char16_t c : {u'0', u'9', u'A', u'Z', u'a', u'z', char16_t(0x2E80), char16_t(0x3002),
                       char16_t(0x4E2D), char16_t(0x9FFF)})
        EXPECT_FALSE(Trie::IsSymbol(c)) << int(c);
    // 0x2E7F and 0xA000 sit one step outside the range whose ends are tested above. A lone
    // surrogate counts as a symbol, which is why an emoji can be skipped within a word.
    for (char16_t c : {u' ', u'\n', u'-', u'@', char16_t(0x2E7F), char16_t(0xA000), char16_t(0xFF41),
                       char16_t(0xD83D), char16_t(0xFF0C)})
        EXPECT_TRUE(Trie::IsSymbol(c)) << int(c);
}

TEST(TrieTest, NodesShareCommonPrefixes) {
    Trie trie;
    trie.AddWord(std::string_view("abc"));
    trie.AddWord(std::string_view("abd"));
    trie.AddWord(std::string_view("abc"));  // twice: no change
    const auto* a = trie.rootNode().GetSubNode(u'a');
    ASSERT_NE(a, nullptr);
    const auto* b = a->GetSubNode(u'b');
    ASSERT_NE(b, nullptr);
    // abc and abd share the nodes for a and b and part at the third letter. Adding abc twice must
    // not create a third child.
    EXPECT_EQ(b->SubNodeCount(), 2u);
    // A prefix of a listed word is not a word itself. If b were marked as an end, "ab" alone would
    // be masked.
    EXPECT_FALSE(b->isKeyWordEnd());
    EXPECT_TRUE(b->GetSubNode(u'c')->isKeyWordEnd());
    EXPECT_EQ(b->GetSubNode(u'e'), nullptr);
}

}  // namespace
