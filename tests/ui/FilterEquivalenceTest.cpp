// The word filter's packed, vectorised scan against a plain reading of its rules: walk the
// tree from every start in order, symbols skipped inside a partial match, the first word end
// wins, a failed start rescans from the next unit.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ui/FilterWord/CpuFeatures.h"
#include "ui/FilterWord/Trie.h"

namespace {
using FilterWord::Trie;

// Each node owns its children through unique_ptr, so the whole tree is freed with its root.
struct ReferenceNode {
    bool end = false;
    std::map<char16_t, std::unique_ptr<ReferenceNode>> children;
};

class ReferenceFilter {
public:
    // Walks down from the root and creates nodes as needed. Symbols are left out of the path, so
    // words that differ only in symbols end at the same node, and adding a word twice changes
    // nothing.
    void AddWord(const std::u16string& word) {
        ReferenceNode* node = &m_root;
        for (char16_t c : word) {
            if (Trie::IsSymbol(c)) continue;
            auto& child = node->children[c];
            if (!child) child = std::make_unique<ReferenceNode>();
            node = child.get();
        }
        // A word that is empty or made of symbols alone never leaves the root and adds nothing.
        if (node != &m_root) node->end = true;
    }

    // Returns a copy of text of the same length with matched units replaced by '*'; contains is
    // overwritten either way. With the word "ab", the text "aab" fails at 0, where the second a
    // has no child, then matches at 1 and gives "a**".
    std::u16string Filter(const std::u16string& text, bool& contains) const {
        std::u16string out = text;
        contains = false;
        std::size_t start = 0;
        while (start < text.size()) {
            // A match can't begin on a symbol, so symbols in front of a word stay as they are.
            if (Trie::IsSymbol(text[start])) {
                ++start;
                continue;
            }
            const ReferenceNode* node = &m_root;
            std::size_t k = start;
            std::size_t matchEnd = std::u16string::npos;
            for (; k < text.size(); ++k) {
                if (Trie::IsSymbol(text[k])) {
                    if (k == start) break;
                    continue;
                }
                const auto it = node->children.find(text[k]);
                if (it == node->children.end()) break;
                node = it->second.get();
                // Stopping here makes the shortest word win: with "ab" and "abc" listed, "abc"
                // becomes "**c".
                if (node->end) {
                    matchEnd = k;
                    break;
                }
            }
            if (matchEnd == std::u16string::npos) {
                ++start;
                continue;
            }
            // The range is filled without gaps, so symbols passed over between matched units are
            // masked too, while those after the last matched unit stay.
            for (std::size_t m = start; m <= matchEnd; ++m)
                out[m] = u'*';
            contains = true;
            start = matchEnd + 1;
        }
        return out;
    }

private:
    ReferenceNode m_root;
};

// Word and text units from a small alphabet, so that words overlap, share prefixes and meet
// symbols (ASCII, full-width, surrogate halves) often.
constexpr char16_t ALPHABET[] = {u'a', u'b', u'c', u'1', 0x4E00, 0x4E8C, 0x4E09, 0x3002};
constexpr char16_t SYMBOLS[] = {u' ', u'-', u'\n', 0xFF0C, 0xD83D, 0xDE00, 0xFF41};

// Each unit takes two draws, one for the kind and one for the character, and the plain modulo
// makes the result depend on the seed alone. Surrogate halves are drawn singly, so unpaired ones
// occur.
std::u16string RandomUnits(std::mt19937& random, std::size_t length, int symbolPercent) {
    std::u16string s;
    for (std::size_t i = 0; i < length; ++i) {
        if (static_cast<int>(random() % 100) < symbolPercent)
            s += SYMBOLS[random() % std::size(SYMBOLS)];
        else
            s += ALPHABET[random() % std::size(ALPHABET)];
    }
    return s;
}

class FilterEquivalenceTest : public ::testing::TestWithParam<FilterWord::VectorPath> {
protected:
    void SetUp() override {
        // Relies on the VectorPath values rising with what the processor must support. The skip
        // returns from SetUp and the test body doesn't run, though TearDown still does.
        if (FilterWord::ProcessorVectorPath() < GetParam())
            GTEST_SKIP() << "this processor cannot run the " << FilterWord::VectorPathName(GetParam())
                         << " path";
        FilterWord::LimitVectorPath(GetParam());
        // Without this check, a limit that took no effect would let the test pass on another path.
        ASSERT_EQ(FilterWord::ActiveVectorPath(), GetParam());
    }
    // The limit outlasts the fixture, so it is lifted before the next test.
    void TearDown() override { FilterWord::UseVectorInstructions(true); }
};

TEST_P(FilterEquivalenceTest, SameMaskAsThePlainReadingOnRandomTexts) {
    // The fixed seed gives the same words and texts on each run, so the round and text numbers in
    // a failure message are enough to find the case again.
    std::mt19937 random(20261224);
    for (int round = 0; round < 60; ++round) {
        Trie trie;
        ReferenceFilter reference;
        const int words = 1 + static_cast<int>(random() % 12);
        for (int w = 0; w < words; ++w) {
            // With about one symbol in ten units, a word may consist of symbols alone; both
            // filters must then treat it alike.
            const std::u16string word = RandomUnits(random, 1 + random() % 6, 10);
            trie.AddWord(std::u16string_view(word));
            reference.AddWord(word);
        }
        for (int t = 0; t < 40; ++t) {
            // Lengths around the scan's 16- and 32-unit blocks, and longer ones.
            const std::size_t length = t < 30 ? random() % 70 : 200 + random() % 3000;
            const std::u16string text = RandomUnits(random, length, static_cast<int>(random() % 40));
            bool expectedContains = false;
            // Starts as true, so a Filter that left the flag untouched on a text without a match
            // would be caught.
            bool contains = !expectedContains;
            const std::u16string expected = reference.Filter(text, expectedContains);
            const std::u16string actual = trie.Filter(std::u16string_view(text), contains);
            ASSERT_EQ(actual, expected) << "round " << round << " text " << t;
            ASSERT_EQ(contains, expectedContains) << "round " << round << " text " << t;
        }
    }
}

TEST_P(FilterEquivalenceTest, ManyWordsOfEveryLength) {
    // Enough words that the start filters hold collisions; texts made mostly of listed words.
    std::mt19937 random(7);
    Trie trie;
    ReferenceFilter reference;
    std::vector<std::u16string> listed;
    // The words have 1 to 8 units out of 40 characters. About 375 of them are a single unit, so
    // repeats and words that are prefixes of others are common.
    for (int w = 0; w < 3000; ++w) {
        std::u16string word;
        const std::size_t length = 1 + random() % 8;
        for (std::size_t k = 0; k < length; ++k)
            word += static_cast<char16_t>(0x4E00 + random() % 40);
        listed.push_back(word);
        trie.AddWord(std::u16string_view(word));
        reference.AddWord(word);
    }
    for (int t = 0; t < 20; ++t) {
        std::u16string text;
        while (text.size() < 5000) {
            // About one piece in three is a listed word; the others are 1 to 5 random units. The
            // loop ends at 5,000 to 5,007 units, so each text runs through more than four chunks.
            text += random() % 3 == 0 ? listed[random() % listed.size()]
                                      : RandomUnits(random, 1 + random() % 5, 20);
        }
        bool expectedContains = false;
        bool contains = false;
        EXPECT_EQ(trie.Filter(std::u16string_view(text), contains), reference.Filter(text, expectedContains));
        EXPECT_EQ(contains, expectedContains);
    }
}

// Fixed cases at the scan's edges: the packed units are filtered 16 starts a block and matched
// 1,024 a chunk, and a start that the last match covers is skipped even in the next chunk.
TEST_P(FilterEquivalenceTest, MatchesAtBlockAndChunkEdges) {
    struct Case {
        const char* name;
        std::vector<std::u16string> words;
        std::size_t filler;  // units of 'x' before the tail
        std::u16string tail;
        std::u16string maskedTail;
    };
    // The filler's length is the index of the tail's first unit. With 1,022, "ab" takes units
    // 1,022 and 1,023, the last two of the first chunk. "abcde" there matches "abc" up to 1,024,
    // so "cde", which would start on 1,024, is covered and "de" stays. With 15, the a ends the
    // first block, and the two surrogate halves, the space and the b lie in the second.
    const Case cases[] = {
        {"shorter than a block", {u"ab"}, 0, u"xab", u"x**"},
        {"one unit of text", {u"a"}, 0, u"a", u"*"},
        {"one-unit words only", {u"b"}, 0, u"abcb", u"a*c*"},
        {"word crossing a block", {u"abc"}, 14, u"abc", u"***"},
        {"word ending on the last unit of a chunk", {u"ab"}, 1022, u"ab", u"**"},
        {"word crossing a chunk", {u"abc"}, 1023, u"abc", u"***"},
        {"covered start skipped in the next chunk", {u"abc", u"cde"}, 1022, u"abcde", u"***de"},
        {"covered start skipped in the same block", {u"abc", u"bcde"}, 3, u"abcde", u"***de"},
        {"symbols inside a word crossing a block", {u"ab"}, 15, u"a\U0001F600 b", u"*****"},
        {"partial match at the end of a chunk", {u"abc"}, 1022, u"ab", u"ab"},
    };
    for (const Case& c : cases) {
        // The same words again after a first Filter: the tables are rebuilt with the new words.
        Trie trie;
        trie.AddWord(std::u16string_view(u"zz"));
        bool contains = true;
        const std::u16string filler(c.filler, u'x');
        // No tail holds a z, so the text must come back unchanged and the flag, set to true above,
        // must be cleared.
        EXPECT_EQ(trie.Filter(std::u16string_view(filler + c.tail), contains), filler + c.tail) << c.name;
        EXPECT_FALSE(contains) << c.name;
        for (const auto& word : c.words)
            trie.AddWord(std::u16string_view(word));
        EXPECT_EQ(trie.Filter(std::u16string_view(filler + c.tail), contains), filler + c.maskedTail)
            << c.name;
        // False is expected for the partial match alone, the one case whose tail stays unmasked.
        EXPECT_EQ(contains, c.tail != c.maskedTail) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FilterEquivalenceTest,
                         ::testing::Values(FilterWord::VectorPath::Avx512, FilterWord::VectorPath::Avx2,
                                           FilterWord::VectorPath::Plain),
                         [](const auto& info) {
                             // The result becomes part of the test's name, where gtest accepts
                             // letters, digits and underscores and wants no two alike.
                             return std::string(FilterWord::VectorPathName(info.param));
                         });

}  // namespace
