// Text layout: line breaking (Latin and Chinese), alignment, spacing, best fit, overflow modes,
// rich-text colours, the fallback box, fonts that fail, and the per-label cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <tuple>

#include "TextTestSupport.h"
#include "engine/Prefab.h"
#include "engine/text/LineBreak.h"
#include "engine/text/RichText.h"
#include "engine/text/Shaper.h"
#include "engine/text/TextProviderImpl.h"
#include "engine/ui/UISystem.h"

namespace TextTest {
namespace {
using Engine::TextAnchor;
using Engine::TextRender::LayoutParams;
using Engine::TextRender::LayoutResult;

// Checks text layout by its numbers: how lines split, where quads land, what is rasterised, logged
// and shaped again. Some tests pass a string and LayoutParams to Lay and inspect the LayoutResult;
// others put a Text label through a provider, which adds caching, colours and atlas pages.
// Expected widths are mostly measured with Width in the same font, and fixed numbers rest on
// ideographs being one em wide. Coordinates have y pointing up, so the top line has the largest y.
// Params sets just the rectangle and size, leaving the other settings at their defaults.
LayoutParams Params(float width, float height, int size = 20) {
    LayoutParams p;
    p.width = width;
    p.height = height;
    p.fontSize = size;
    return p;
}

// Starts inside out, so the first quad sets all four sides. With no quads it stays that way, and a
// check such as y0 >= 0 then passes on nothing, so the tests also look at the number of quads or
// lines where that matters.
struct Box {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};
// The smallest box around the quads: spans of 2..10 and 12..20 give 2..20.
Box Bounds(const std::vector<Engine::TextRender::GlyphQuad>& quads) {
    Box b;
    for (const auto& q : quads) {
        b.x0 = std::min(b.x0, q.x0), b.y0 = std::min(b.y0, q.y0);
        b.x1 = std::max(b.x1, q.x1), b.y1 = std::max(b.y1, q.y1);
    }
    return b;
}

class LayoutTest : public TextFixture {
protected:
    // The yardstick for the expected widths. The huge rectangle and Overflow keep the text on one
    // line, whose reported width leaves out trailing spaces. Text with a line break would have
    // just its first line measured.
    float Width(const std::string& text, int size = 20) {
        LayoutParams p = Params(1e6f, 1e6f, size);
        p.horizontal = Engine::HorizontalWrapMode::Overflow;
        return Lay(text, p).shown.at(0).width;
    }
};

TEST(LineBreakTest, BreaksBetweenCjkAndAfterSpacesButNotAroundPunctuation) {
    // The last row: characters outside the Basic Multilingual Plane are never punctuation.
    struct Case {
        // Order matters: an opening bracket may start a line but not end one, so 中 before （ allows
        // a break and （ before 中 doesn't. Likewise a break is allowed after a space but not before
        // it, which leaves the space at the end of the earlier line.
        char32_t before, after;
        bool breaks;
    } cases[] = {
        {U'中', U'文', true},         {U'a', U'b', false},          {U' ', U'b', true},
        {U'a', U' ', false},          {U'文', U'，', false},        {U'文', U'。', false},
        {U'（', U'中', false},        {U'中', U'（', true},         {U'a', U'中', true},
        {U'中', U'a', true},          {U'」', U'中', true},         {U'a', U'.', false},
        {U'“', U'a', false},          {U'中', U'！', false},        {U'中', U'、', false},
        {U'中', U'）', false},        {U'\U00020000', U'中', true}, {U'中', U'\U00020001', true},
        {U'a', U'\U0001F600', false},
    };
    // The characters are printed as numbers, so a failure on 中 shows 20013, which is U+4E2D.
    for (const Case& c : cases)
        EXPECT_EQ(Engine::TextRender::CanBreakBetween(c.before, c.after), c.breaks)
            << static_cast<unsigned>(c.before) << " " << static_cast<unsigned>(c.after);
}

TEST(Utf8Test, BadSequencesBecomeReplacementCharacters) {
    using Engine::TextRender::DecodeUtf8;
    // The three bytes carry 4, 38 and 2D in hex, which combine to 4E2D.
    EXPECT_EQ(DecodeUtf8("a\xE4\xB8\xAD"), U"a中");
    EXPECT_EQ(DecodeUtf8("\xF0\x9F\x98\x80"), U"\U0001F600");
    // In these rows a replacement stands for one bad byte, not for a whole broken sequence, and
    // decoding resumes at the next byte. In the last row the hex escape ends at the x, so the
    // input is the byte FF followed by a plain letter that survives.
    const std::pair<std::string, std::u32string> bad[] = {
        {"\xE4\xB8", U"\uFFFD\uFFFD"},            // truncated
        {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
        {"\xFFx", U"\uFFFDx"},
    };
    for (const auto& [in, out] : bad)
        EXPECT_EQ(DecodeUtf8(in), out);
}

// A closing tag brings back the colour that was in force around it: in the second row a has colour
// 0, b has colour 1 and c has colour 0 again. A tag that can't be read, or a closing tag with
// nothing open, is shown as ordinary characters, so "<color=nope>a" counts 13 of them.
TEST(RichTextTest, ColourTagsNestAndBadTagsStayLiteral) {
    struct Case {
        std::u32string text;
        std::u32string shown;
        // For each shown character, the index of its colour in the parsed list, or -1 where no tag
        // applies and the label's own colour is used.
        std::vector<int> colorOf;
    } cases[] = {
        {U"<color=#FF0000>ab</color>c", U"abc", {0, 0, -1}},
        {U"<color=#FF000080>a<color=blue>b</color>c</color>", U"abc", {0, 1, 0}},
        {U"a</color>", U"a</color>", {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {U"<color=nope>a", U"<color=nope>a", std::vector<int>(13, -1)},
        {U"<color=#00FF00>a", U"a", {0}},
        {U"<b>a</b><i>b</i><size=30>c</size>", U"abc", {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        const auto styled = Engine::TextRender::ParseRichText(c.text, true);
        EXPECT_EQ(styled.chars, c.shown);
        // Copied into a vector of int so that the comparison doesn't depend on the element type of
        // colorOf.
        EXPECT_EQ(std::vector<int>(styled.colorOf.begin(), styled.colorOf.end()), c.colorOf);
    }
    // With rich text switched off even a well-formed tag stays in the text.
    const auto plain = Engine::TextRender::ParseRichText(U"<color=red>a</color>", false);
    EXPECT_EQ(plain.chars, U"<color=red>a</color>");
    const auto tinted = Engine::TextRender::ParseRichText(U"<color=#FF000080>a</color>", true);
    ASSERT_EQ(tinted.colors.size(), 1u);
    EXPECT_FLOAT_EQ(tinted.colors[0].r, 1.0f);
    // The last two hex digits are the alpha: 80 is 128 out of 255, about 0.502.
    EXPECT_NEAR(tinted.colors[0].a, 128 / 255.0f, 1e-4);
}

// A closing tag ends the nearest open tag of its own kind, even if another kind was opened later.
// Sizes replace one another instead of multiplying, so 10 inside 30 is 10, and 30 returns after
// it. Sizes are held to 1..1000, also when the digits would overflow an int. Tag names in
// capitals, missing values and tags without their closing bracket stay literal.
TEST(RichTextTest, StyleTagsNestAndUnbalancedOrMalformedOnesStayLiteral) {
    // Per shown character: "b" bold, "i" italic, a number its size; "-" plain.
    struct Case {
        std::u32string text;
        std::u32string shown;
        std::vector<std::string> styles;
    } cases[] = {
        {U"<b>a<i>b</i></b>c", U"abc", {"b", "bi", "-"}},
        {U"<b>a<i>b</b>c</i>d", U"abcd", {"b", "bi", "i", "-"}},  // </b> closes the b under the i
        {U"<b>ab", U"ab", {"b", "b"}},                            // open to the end
        {U"<size=30>a<size=10>b</size>c</size>d", U"abcd", {"30", "10", "30", "-"}},
        {U"<i><size=12>a</i>b", U"ab", {"i12", "12"}},
        {U"<size=0>a<size=99999999999999>b", U"ab", {"1", "1000"}},  // clamped
        {U"a</b>", U"a</b>", std::vector<std::string>(5, "-")},
        {U"<size=x>a", U"<size=x>a", std::vector<std::string>(9, "-")},
        {U"<size=>a<b x>", U"<size=>a<b x>", std::vector<std::string>(13, "-")},
        {U"<B>a<size=9", U"<B>a<size=9", std::vector<std::string>(11, "-")},
        {U"<color=red><b>a</color>b</b>", U"ab", {"b", "b"}},
    };
    for (const Case& c : cases) {
        const auto styled = Engine::TextRender::ParseRichText(c.text, true);
        EXPECT_EQ(styled.chars, c.shown);
        std::vector<std::string> styles;
        for (std::size_t i = 0; i < styled.chars.size(); ++i) {
            // StyleAt is used instead of indexing styleOf, which may be empty when no character
            // has a style.
            const auto run = styled.StyleAt(i);
            // Spells a style in the form of the table: bold, italic and size 12 would be "bi12". A
            // size of 0 means that no size tag applies, so nothing is added for it.
            std::string style = std::string(run.bold ? "b" : "") + (run.italic ? "i" : "") +
                                (run.size ? std::to_string(run.size) : "");
            styles.push_back(style.empty() ? "-" : style);
        }
        // The length of the input serves to tell which row failed.
        EXPECT_EQ(styles, c.styles) << static_cast<int>(c.text.size());
    }
    EXPECT_TRUE(Engine::TextRender::ParseRichText(U"<b>a</b>", true).styleOf.size() == 1);
    // Colour tags alone don't create style entries; text without bold, italic or size keeps the
    // list empty.
    EXPECT_TRUE(Engine::TextRender::ParseRichText(U"plain <color=red>a</color>", true).styleOf.empty());
    EXPECT_EQ(Engine::TextRender::ParseRichText(U"<b>a</b>", false).chars, U"<b>a</b>");
}

TEST_F(LayoutTest, LatinWrapsAtSpacesAndSplitsWordsLongerThanTheLine) {
    // The limits are derived from measured widths, so the table doesn't depend on the font's exact
    // advances. The extra 1 or 0.5 keeps rounding from pushing out text that just fits.
    const float twoWords = Width("hello world");
    // The widest of the three words, so that any one of them fits on a line but no two do.
    const float word = std::max({Width("hello"), Width("world"), Width("again")});
    struct Case {
        std::string text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"hello world again", twoWords + 1, {"hello world ", "again"}},
        {"hello world again", word + 1, {"hello ", "world ", "again"}},
        {"hello\nworld", 1000, {"hello", "world"}},
        {"a\n\nb", 1000, {"a", "", "b"}},
        {"hellohello", Width("hello") + 0.5f, {"hello", "hello"}},
        {"hi   there", Width("there") + 1, {"hi   ", "there"}},
        {"abcdef", Width("abc") + 0.5f, {"abc", "def"}},
    };
    for (const Case& c : cases) {
        // The height is ample, so that no line is dropped and the comparison sees the whole text.
        // Spaces stay in the line they end, while a line break belongs to no line: "a\n\nb" gives
        // an empty middle one.
        LayoutParams p = Params(c.width, 1000);
        EXPECT_EQ(Lines(Lay(c.text, p)), c.lines) << c.text << " in " << c.width;
    }
}

// Each wrapped line reports the width of its own characters without the spaces it ends with,
// whether it ended at a break opportunity, inside a word too long for the line, or with the text.
TEST_F(LayoutTest, WrappedLinesMeasureTheirCharactersWithoutTrailingSpaces) {
    struct Case {
        std::string text;
        float width;
    } cases[] = {
        {"hello world again", Width("hello world") + 1},
        {"hi   there you", Width("there") + 1},
        {"hellohello ab", Width("hello") + 0.5f},
        {"ab   ", 1000},
        {"一二三四五六七八", 100.5f},
        {"一二三 四五，六七", 100.5f},
    };
    for (const Case& c : cases) {
        const LayoutResult r = Lay(c.text, Params(c.width, 1000));
        const std::vector<std::string> lines = Lines(r);
        // The loop pairs lines[i] with shown[i], so the counts have to agree first.
        ASSERT_EQ(lines.size(), r.shown.size()) << c.text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The line's text without its trailing spaces is measured on its own and must give the
            // reported width: "hello world " has to report the width of "hello world".
            std::string ink = lines[i];
            while (!ink.empty() && ink.back() == ' ')
                ink.pop_back();
            // A line with nothing left after stripping must report 0; Width isn't called for it.
            EXPECT_NEAR(r.shown[i].width, ink.empty() ? 0 : Width(ink), 1e-3)
                << c.text << " line " << i << " \"" << lines[i] << "\"";
        }
    }
}

// Five ideographs take 100 units and a sixth would need 120. In the second row the comma would
// come sixth and start a line, so 五 moves down with it, leaving four. In the third row two closing
// marks follow 五, and all three move together. In the fourth the opening bracket would end the
// first line, so it moves to the next.
TEST_F(LayoutTest, ChineseBreaksBetweenCharactersAndKeepsClosingPunctuationOffTheLineStart) {
    // Ideographs and full-width punctuation are one em wide: five per line of 100 at size 20.
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"一二三四五六七八", {"一二三四五", "六七八"}}, {"一二三四五，六七", {"一二三四", "五，六七"}},
        {"一二三四五。」六", {"一二三四", "五。」六"}}, {"一二三四（五六", {"一二三四", "（五六"}},
        {"一二三ab cd", {"一二三ab ", "cd"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(Lay(c.text, Params(100.5f, 1000))), c.lines) << c.text;
}

TEST_F(LayoutTest, AlignmentPlacesTheBlockInTheRectangle) {
    const float w = 300, h = 200;
    for (int anchor = 0; anchor < 9; ++anchor) {
        LayoutParams p = Params(w, h, 40);
        // The nine values run row by row from the top: the remainder by 3 is the column (left,
        // centre, right) and the quotient is the row (upper, middle, lower). Value 5 is therefore
        // middle right.
        p.alignment = static_cast<TextAnchor>(anchor);
        const LayoutResult r = Lay("中中\n中中", p);
        const Box b = Bounds(r.quads);
        const float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
        const float expectX[] = {40, w / 2, w - 40};
        const float inkX[] = {b.x0 + 40, cx, b.x1 - 40};  // ink box of two 40-unit ideographs
        EXPECT_NEAR(inkX[anchor % 3], expectX[anchor % 3], 4) << anchor;
        // With y pointing up, the upper row has its ink near h and the lower row near 0.
        if (anchor / 3 == 0) {
            EXPECT_GT(b.y1, h - 14) << anchor;
        } else if (anchor / 3 == 1) {
            EXPECT_NEAR(cy, h / 2, 8) << anchor;
        } else {
            EXPECT_LT(b.y0, 14) << anchor;
        }
        EXPECT_GE(b.y0, 0) << anchor;
        EXPECT_LE(b.y1, h) << anchor;
    }
}

TEST_F(LayoutTest, LineSpacingScalesTheDistanceBetweenBaselines) {
    // Both lines hold the same glyph, so its offset from the baseline cancels out and the
    // difference between the two bottoms is the distance between the baselines.
    auto step = [&](float spacing) {
        LayoutParams p = Params(1000, 1000, 20);
        p.lineSpacing = spacing;
        const LayoutResult r = Lay("中\n中", p);
        EXPECT_EQ(r.quads.size(), 2u);
        return r.quads.at(0).y0 - r.quads.at(1).y0;
    };
    const float single = step(1);
    EXPECT_GT(single, 20);  // at least the em
    EXPECT_NEAR(step(2), 2 * single, 0.01);
    EXPECT_NEAR(step(0.5f), 0.5f * single, 0.01);
}

// Tests the chosen size from both sides: it must fit, and one size larger must not. The check is
// worked out from the font's metrics and a layout at a fixed size, without the best-fit search.
TEST_F(LayoutTest, BestFitPicksTheLargestSizeThatFits) {
    struct Case {
        std::string text;
        float width, height;
        int min, max;
    } cases[] = {
        {"一二三四五六七八九十", 100, 100, 5, 60},
        {"The quick brown fox jumps over the lazy dog", 160, 60, 4, 80},
        {"中", 500, 500, 10, 40},          // the maximum fits
        {"一二三四五六", 10, 10, 12, 40},  // nothing fits: the minimum
    };
    for (const Case& c : cases) {
        LayoutParams p = Params(c.width, c.height);
        p.bestFit = true;
        p.minSize = c.min;
        p.maxSize = c.max;
        const int chosen = Lay(c.text, p).fontSize;
        auto fits = [&](int size) {
            LayoutParams fixed = Params(c.width, c.height, size);
            // Truncate would drop the lines that don't fit and make an oversized text look short
            // enough, so Overflow keeps them in the count.
            fixed.vertical = Engine::VerticalWrapMode::Overflow;
            const LayoutResult r = Lay(c.text, fixed);
            const Box b = Bounds(r.quads);
            bool wide = false;
            for (const auto& line : r.shown)
                wide = wide || line.width > c.width + 0.01f;
            const auto& f = *font;
            // The descender is negative, so subtracting it adds the depth below the baseline. With
            // 1200, -300, no gap and 1000 units per em, size 20 gives 30 units.
            const float lineHeight = static_cast<float>(f.ascender() - f.descender() + f.lineGap()) * size /
                                     static_cast<float>(f.unitsPerEm());
            // The line gap counts between lines but not after the last one: one ascent plus
            // descent, then a full line height for each further line. With the 30 units above,
            // three lines need 90.
            const float block =
                static_cast<float>(f.ascender() - f.descender()) * size / static_cast<float>(f.unitsPerEm()) +
                lineHeight * static_cast<float>(r.shown.size() - 1);
            return !wide && block <= c.height + 0.01f && b.x1 <= c.width + 2;
        };
        // The minimum is returned even when it doesn't fit, so nothing can be said about fitting
        // there.
        if (chosen > c.min) {
            EXPECT_TRUE(fits(chosen)) << c.text;
        }
        // At the maximum a larger size might still fit but isn't allowed, so that end is left out
        // too.
        if (chosen < c.max && chosen > c.min) {
            EXPECT_FALSE(fits(chosen + 1)) << c.text;
        }
        if (c.text == "中") {
            EXPECT_EQ(chosen, 40);
        }
        // Selects the row where six ideographs get a square of 10 units and the minimum of 12 has
        // to be returned.
        if (c.width == 10) {
            EXPECT_EQ(chosen, 12);
        }
        EXPECT_GE(chosen, c.min);
        EXPECT_LE(chosen, c.max);
    }
}

TEST_F(LayoutTest, TruncateDropsLinesThatDoNotFitAndOverflowKeepsThem) {
    const std::string text = "一\n二\n三\n四\n五";
    LayoutParams p = Params(100, 60, 20);  // two lines of about 29 units fit in 60
    const LayoutResult truncated = Lay(text, p);
    // lines counts the lines of the whole text, shownLines those that are kept. With one character
    // per line, the number of quads equals shownLines.
    EXPECT_EQ(truncated.lines, 5);
    EXPECT_EQ(truncated.shownLines, 2);
    EXPECT_EQ(truncated.quads.size(), 2u);
    EXPECT_GE(Bounds(truncated.quads).y0, 0);
    p.vertical = Engine::VerticalWrapMode::Overflow;
    const LayoutResult overflowing = Lay(text, p);
    EXPECT_EQ(overflowing.shownLines, 5);
    EXPECT_EQ(overflowing.quads.size(), 5u);
    // Five lines of about 29 units need some 145, so in a height of 60 the block runs past the
    // bottom edge at 0.
    EXPECT_LT(Bounds(overflowing.quads).y0, 0);

    // Five ideographs are 100 wide in a rectangle of 50. Overflow leaves them on one line that
    // sticks out; Wrap puts two on a line, since a third would reach 60.
    LayoutParams wide = Params(50, 100, 20);
    wide.horizontal = Engine::HorizontalWrapMode::Overflow;
    const LayoutResult line = Lay("一二三四五", wide);
    EXPECT_EQ(line.shownLines, 1);
    EXPECT_GT(Bounds(line.quads).x1, 90);
    wide.horizontal = Engine::HorizontalWrapMode::Wrap;
    const LayoutResult wrapped = Lay("一二三四五", wide);
    EXPECT_EQ(Lines(wrapped), (std::vector<std::string>{"一二", "三四", "五"}));
    EXPECT_LE(Bounds(wrapped.quads).x1, 50);
}

TEST_F(LayoutTest, BoldWidensEveryGlyphItalicKeepsTheAdvancesAndSizedRunsScale) {
    // Bold grows each glyph by 1/24 em (rounded in font units); italic only shears.
    const float boldExtra = static_cast<float>(std::lround(font->unitsPerEm() / 24.0)) * 20 /
                            static_cast<float>(font->unitsPerEm());
    struct Case {
        std::string text;
        std::string plain;
        float extra;  // width beyond the plain text's
        float scale;  // times the plain text's width
    } cases[] = {
        {"<b>abc</b>", "abc", 3 * boldExtra, 1},
        {"<b>粗体字</b>", "粗体字", 3 * boldExtra, 1},
        {"a<b>b</b>c", "abc", boldExtra, 1},
        {"<i>abc</i>", "abc", 0, 1},
        {"<size=40>abc</size>", "abc", 0, 2},
        {"<size=10>中文</size>", "中文", 0, 0.5f},
        {"<size=40><b>ab</b></size>", "ab", 2 * boldExtra * 2, 2},
    };
    // The bold extra scales with the run's size: for "ab" in bold at 40 it is 0.84 for two glyphs,
    // doubled, so 3.36 on top of twice the plain width.
    for (const Case& c : cases)
        EXPECT_NEAR(Width(c.text), Width(c.plain) * c.scale + c.extra, 0.05) << c.text;

    // Breaking counts those widths: five ideographs fill 100.5 units at size 20.
    struct Wrap {
        std::string text;
        std::vector<std::string> lines;
    } wraps[] = {
        {"一二三四五", {"一二三四五"}},
        {"<b>一二三四五</b>", {"一二三四", "五"}},
        {"<size=40>一二三</size>四五", {"一二", "三四五"}},
        {"一二<size=10>三四五六</size>七八", {"一二三四五六七", "八"}},
        // Bold widths in a later paragraph land on that paragraph's own characters.
        {"一二三四五\n<b>一二三四五</b>", {"一二三四五", "一二三四", "五"}},
        {"<b>一二三四五</b>\n一二三四五", {"一二三四", "五", "一二三四五"}},
    };
    // Bold ideographs are about 20.84 wide, so five need 104.2 and the fifth wraps. At size 40 two
    // take 80 and a third would reach 120. With four at size 10 in the middle, 40 + 40 + 20 fills
    // 100 with seven characters and the eighth wraps.
    for (const Wrap& w : wraps)
        EXPECT_EQ(Lines(Lay(w.text, Params(100.5f, 1000))), w.lines) << w.text;
}

TEST_F(LayoutTest, LinesAreAsHighAsTheirLargestSize) {
    LayoutParams p = Params(1000, 1000, 20);
    const LayoutResult plain = Lay("中\n中\n中", p);
    const LayoutResult sized = Lay("中\na<size=40>中</size>\n中", p);
    ASSERT_EQ(plain.shown.size(), 3u);
    ASSERT_EQ(sized.shown.size(), 3u);
    // A single larger glyph sets the ascent and descent of its whole line; the small a beside it
    // doesn't reduce them.
    EXPECT_NEAR(sized.shown[1].ascent, 2 * plain.shown[1].ascent, 0.01);
    EXPECT_NEAR(sized.shown[1].descent, 2 * plain.shown[1].descent, 0.01);
    EXPECT_NEAR(sized.shown[0].baseline, plain.shown[0].baseline, 0.01);
    // Each gap between baselines grows by the big line's extra half: its ascent above, its
    // descent below (and half the line gap each side).
    const double pitch = plain.shown[0].baseline - plain.shown[1].baseline;
    EXPECT_GT(sized.shown[0].baseline - sized.shown[1].baseline, pitch + plain.shown[1].ascent - 0.01);
    EXPECT_GT(sized.shown[1].baseline - sized.shown[2].baseline, pitch + plain.shown[1].descent - 0.01);
    // The ascent, descent and line gap that a size-40 line adds to a size-20 one make up one
    // normal pitch, so the two gaps together come to three pitches instead of two.
    EXPECT_NEAR((sized.shown[0].baseline - sized.shown[2].baseline) - 2 * pitch, pitch, 0.01);
    // The big glyph is twice as tall and sits on the line's baseline.
    ASSERT_EQ(sized.quads.size(), 4u);
    // Index 2 is the big glyph: the first line gives quad 0 and the a is quad 1.
    EXPECT_NEAR(sized.quads[2].y1 - sized.quads[2].y0, 2 * (plain.quads[1].y1 - plain.quads[1].y0), 2);

    // A line that the big run makes too tall is cut by Truncate; best fit keeps the run's size.
    p.height = plain.shown[0].ascent + plain.shown[0].descent + 1;
    EXPECT_EQ(Lay("中", p).shownLines, 1);
    EXPECT_EQ(Lay("<size=40>中</size>", p).shownLines, 0);
    LayoutParams fit = Params(1000, 60);
    fit.bestFit = true;
    fit.minSize = 4;
    fit.maxSize = 100;
    // Best fit varies the size of the untagged character alone. At 100 the line would be far
    // higher than 60, so a smaller size must be chosen, while the tagged character keeps the width
    // it has at a fixed 30.
    const LayoutResult fitted = Lay("中<size=30>中</size>", fit);
    EXPECT_LT(fitted.fontSize, 100);
    ASSERT_EQ(fitted.quads.size(), 2u);
    EXPECT_NEAR(fitted.quads[1].x1 - fitted.quads[1].x0,
                (Lay("<size=30>中</size>", Params(1000, 1000)).quads.at(0).x1 -
                 Lay("<size=30>中</size>", Params(1000, 1000)).quads.at(0).x0),
                0.01);
}

TEST_F(LayoutTest, StyledGlyphsAreRasterisedFromTheirOutlinesInSlotsOfTheirOwn) {
    // One stem at size 60: bold is thicker, italic leans (wider ink, shifted), both does both.
    auto provider = Engine::TextRender::MakeProvider();
    struct Ink {
        float width, height;
        // The sum of the cell's coverage values, a measure of how much ink the glyph has.
        long coverage;
        double lean;                         // ink centre shift per row, from the bottom row up
        std::tuple<int, float, float> slot;  // page, u0, v0
    };
    auto ink = [&](Engine::FontStyle style) {
        Engine::Text* label = Label("l", 60);
        label->fontStyle = style;
        const auto quads = provider.layout(*label, 500, 100);
        EXPECT_EQ(quads.size(), 1u);
        const auto& q = quads.at(0);
        // Fetched after the layout call, because that is what puts the glyph into the atlas.
        const auto page = provider.page(q.page);
        // Turns texture coordinates back into texels of a 1024 page. Atlas rows count downwards,
        // so v1 marks the top row, and v0 lies one past the bottom row, hence the - 1.
        const int x0 = static_cast<int>(q.u0 * 1024), x1 = static_cast<int>(q.u1 * 1024);
        const int top = static_cast<int>(q.v1 * 1024), bottom = static_cast<int>(q.v0 * 1024) - 1;
        long sum = 0;
        // The mean x of a row, weighted by coverage. It divides by the row's total, so it must be
        // asked for rows that contain ink.
        auto centre = [&](int y) {
            double weighted = 0, total = 0;
            for (int x = x0; x < x1; ++x) {
                weighted += x * page.coverage[y * 1024 + x];
                total += page.coverage[y * 1024 + x];
            }
            return weighted / total;
        };
        for (int y = top; y <= bottom; ++y)
            for (int x = x0; x < x1; ++x)
                sum += page.coverage[y * 1024 + x];
        const int inset = (bottom - top) / 8;  // clear of the stem's rounded ends
        // The shift of the ink centre divided by the rows between the two samples. With 40 rows
        // and an inset of 5 the samples are 30 rows apart, so a shift of 6.4 gives about 0.213.
        const double lean = (centre(top + inset) - centre(bottom - inset)) / (bottom - top - 2 * inset);
        return Ink{q.x1 - q.x0, q.y1 - q.y0, sum, lean, {q.page, q.u0, q.v0}};
    };
    const Ink regular = ink(Engine::FontStyle::Normal);
    const Ink bold = ink(Engine::FontStyle::Bold);
    const Ink italic = ink(Engine::FontStyle::Italic);
    const Ink both = ink(Engine::FontStyle::BoldAndItalic);
    // Bold grows the outline by 1/24 em, which at size 60 is 2.5 units in width and, further down,
    // in height.
    EXPECT_NEAR(bold.width, regular.width + 60 / 24.0f, 1.5f);
    EXPECT_GT(bold.coverage, regular.coverage * 5 / 4);
    // Rows count down in the atlas: a glyph leaning right has its top rows' centre further right.
    EXPECT_NEAR(regular.lean, 0, 0.03);
    EXPECT_NEAR(italic.lean, 0.2126, 0.03);
    EXPECT_NEAR(both.lean, 0.2126, 0.05);
    EXPECT_NEAR(bold.height, regular.height + 60 / 24.0f, 1.5f);
    // A shear moves the rows sideways without changing their length, so the amount of ink stays
    // nearly the same.
    EXPECT_NEAR(static_cast<double>(italic.coverage), static_cast<double>(regular.coverage),
                0.1 * static_cast<double>(regular.coverage));
    EXPECT_GT(both.width, italic.width + 1);
    EXPECT_GT(both.coverage, italic.coverage * 5 / 4);
    const std::set<std::tuple<int, float, float>> slots{regular.slot, bold.slot, italic.slot, both.slot};
    EXPECT_EQ(slots.size(), 4u);
    // The call makes a new label, so getting the same slot shows that glyph cells are shared
    // between labels of the same style.
    EXPECT_EQ(ink(Engine::FontStyle::Bold).slot, bold.slot);  // rasterised once
}

TEST_F(LayoutTest, RichColourTagsColourTheirGlyphsAndTheLabelAlphaFadesThem) {
    auto provider = Engine::TextRender::MakeProvider();
    Engine::Text* label = Label("<color=#FF0000>红</color>白<color=#00FF0080>绿</color>");
    label->color = Engine::Color(1, 1, 1, 1);
    struct Rgba {
        int r, g, b, a;
        bool operator==(const Rgba&) const = default;
    };
    // Lays the label out again on every call and so sees the changes made to it in between.
    auto colours = [&] {
        std::vector<Rgba> out;
        for (const auto& q : provider.layout(*label, 1000, 50))
            out.push_back({q.r, q.g, q.b, q.a});
        return out;
    };
    EXPECT_EQ(colours(), (std::vector<Rgba>{{255, 0, 0, 255}, {255, 255, 255, 255}, {0, 255, 0, 128}}));
    label->color = Engine::Color(0, 0, 1, 0.5f);
    // A tag replaces the label's red, green and blue, but its alpha is multiplied by the label's:
    // half of 255 rounds to 128, and the green tag's 128 becomes 64. The untagged character takes
    // the blue.
    EXPECT_EQ(colours(), (std::vector<Rgba>{{255, 0, 0, 128}, {0, 0, 255, 128}, {0, 255, 0, 64}}));
    label->supportRichText = false;
    // The tags take 15 + 8 + 17 + 8 characters, and the three ideographs make it 51.
    EXPECT_EQ(colours().size(), 51u);  // every character of the tags is drawn
    // Text without colour tags takes the label's colour, also when only the colour changes.
    EXPECT_EQ(colours(), std::vector<Rgba>(51, {0, 0, 255, 128}));
    label->color = Engine::Color(1, 0, 0, 1);
    EXPECT_EQ(colours(), std::vector<Rgba>(51, {255, 0, 0, 255}));
}

TEST_F(LayoutTest, MissingGlyphDrawsTheBoxAndLogsOncePerCharacter) {
    const LayoutResult r = Lay("a\u0E01b\u0E01", Params(500, 100));
    ASSERT_EQ(r.quads.size(), 4u);
    // The character occurs twice in the text but is reported once.
    EXPECT_EQ(Log().Count("has no glyph for U+0E01"), 1);
    // Both boxes sample the same atlas cell, which holds the hollow rectangle.
    EXPECT_EQ(r.quads[1].u0, r.quads[3].u0);
    const auto& page = Engine::TextRender::System().atlas.PageAt(r.quads[1].page);
    // Finds the corner texels of the box's cell. Its top left and bottom right must be fully
    // covered and its middle empty, which tells an outline from a filled block.
    const int x = static_cast<int>(r.quads[1].u0 * 1024), yTop = static_cast<int>(r.quads[1].v1 * 1024);
    const int yBottom = static_cast<int>(r.quads[1].v0 * 1024) - 1;
    const int xRight = static_cast<int>(r.quads[1].u1 * 1024) - 1;
    EXPECT_EQ(page.coverage[yTop * 1024 + x], 255);
    EXPECT_EQ(page.coverage[yBottom * 1024 + xRight], 255);
    EXPECT_EQ(page.coverage[((yTop + yBottom) / 2) * 1024 + (x + xRight) / 2], 0);
    // A second layout brings back the known missing character with a new one: the first isn't
    // logged again, the second gets a message of its own.
    Lay("\u0E01\U0001F600", Params(500, 100));
    EXPECT_EQ(Log().Count("has no glyph for U+0E01"), 1);
    EXPECT_EQ(Log().Count("has no glyph for U+1F600"), 1);
}

TEST_F(LayoutTest, FontsThatCannotBeUsedLogOneErrorAndFallBackToTheDefault) {
    Engine::TextRender::FontLibrary::Register("Broken", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a'});
    // The first 1200 bytes of a real font: unlike "Broken", this one begins like a proper file and
    // then ends early.
    std::string truncated(1200, '\0');
    {
        std::ifstream in(QovTest::SampleDir() / "BuiltinResources/Fonts/NotoSansSC-Subset.otf",
                         std::ios::binary);
        in.read(truncated.data(), static_cast<std::streamsize>(truncated.size()));
    }
    Engine::TextRender::FontLibrary::Register("Cut",
                                              std::vector<std::uint8_t>(truncated.begin(), truncated.end()));
    auto provider = Engine::TextRender::MakeProvider();
    Engine::Text* reference = Label("字");
    // The same character in the default font, laid out first, gives the atlas cell and position
    // that the fallback must reproduce.
    const auto expected = provider.layout(*reference, 100, 50);
    ASSERT_EQ(expected.size(), 1u);
    // Two names are registered with unusable data, one was not registered, and the last is written
    // as a relative path. All four must end in the same way.
    for (const char* name : {"Broken", "Cut", "NoSuchFont", "../Fonts/NotoSansSC-Subset"}) {
        Log().Clear();
        Engine::Text* label = Label("字");
        label->font = name;
        const auto quads = provider.layout(*label, 100, 50);
        ASSERT_EQ(quads.size(), 1u) << name;
        EXPECT_EQ(quads[0].u0, expected[0].u0) << name;
        EXPECT_EQ(quads[0].x0, expected[0].x0) << name;
        EXPECT_EQ(Log().CountType(Engine::LogType::Error), 1) << name;
        EXPECT_EQ(Log().Count(std::string("the font '") + name + "'"), 1) << name;
        // Changed text makes the label be laid out again, and the font's error must still not be
        // repeated.
        label->text = "字字";
        provider.layout(*label, 100, 50);
        EXPECT_EQ(Log().CountType(Engine::LogType::Error), 1) << name;
    }
}

TEST_F(LayoutTest, UnchangedLabelsAreNotShapedAgain) {
    using Engine::TextRender::ShapeCalls;
    auto provider = Engine::TextRender::MakeProvider();
    Engine::Text* label = Label("缓存的文字 cached text");
    const auto first = provider.layout(*label, 300, 50);
    // A running count that isn't reset, so the checks below compare it with this snapshot.
    const auto shaped = ShapeCalls();
    EXPECT_GT(shaped, 0u);
    EXPECT_EQ(provider.layout(*label, 300, 50).size(), first.size());
    EXPECT_EQ(ShapeCalls(), shaped);
    label->color = Engine::Color(1, 0, 0, 1);  // recoloured, not shaped
    // The green channel drops to 0, so the new colour reaches the quads even though the text isn't
    // shaped again.
    EXPECT_EQ(provider.layout(*label, 300, 50).front().g, 0);
    label->fontSize = 30;  // laid out again from the same shaping
    EXPECT_GT(provider.layout(*label, 300, 50).front().x1 - provider.layout(*label, 300, 50).front().x0,
              first.front().x1 - first.front().x0);
    // Another rectangle changes the line breaks but not the shaping.
    provider.layout(*label, 120, 80);
    EXPECT_EQ(ShapeCalls(), shaped);
    label->text = "新的文字";
    provider.layout(*label, 120, 80);
    EXPECT_EQ(ShapeCalls(), shaped + 1);
    const auto inkWidth = [](const Engine::TextRender::GlyphQuad& q) { return q.x1 - q.x0; };
    // Measured before the style changes. At size 30 bold adds about 1.25 units, well over the 0.5
    // asked for below.
    const float regular = inkWidth(provider.layout(*label, 120, 80).front());
    label->fontStyle = Engine::FontStyle::Bold;  // bold advances are wider: shaped again
    EXPECT_GT(inkWidth(provider.layout(*label, 120, 80).front()), regular + 0.5f);
    EXPECT_EQ(ShapeCalls(), shaped + 2);
    Engine::Text* other = Label("缓存的文字 cached text");  // another label: its own entry
    provider.layout(*other, 300, 50);
    EXPECT_EQ(ShapeCalls(), shaped + 3);
}

TEST_F(LayoutTest, PagesGrowWhenFullAndReportTheirVersions) {
    auto provider = Engine::TextRender::MakeProvider();
    EXPECT_EQ(provider.pageCount(), 0u);
    // Asking for a page that doesn't exist yet gives null coverage instead of failing.
    EXPECT_EQ(provider.page(0).coverage, nullptr);
    std::string many;
    // Up to 400 different glyphs at size 120. A page of 1024 has room for roughly 8 by 8 cells of
    // a full em, so one page can't hold them.
    for (char32_t c = 0x4E00; c < 0x4E00 + 400; ++c)
        AppendUtf8(many, c);
    Engine::Text* label = Label(many, 120);
    // The rectangle is 100 high, less than one line of this size, so without Overflow the lines
    // would be dropped and few glyphs would be drawn.
    label->verticalOverflow = Engine::VerticalWrapMode::Overflow;
    const auto& quads = provider.layout(*label, 2000, 100);
    EXPECT_GT(provider.pageCount(), 1u);
    const auto page = provider.page(0);
    EXPECT_EQ(page.width, 1024);
    EXPECT_EQ(page.height, 1024);
    EXPECT_GT(page.version, 1u);
    uint16_t lastPage = 0;
    for (const auto& q : quads) {
        EXPECT_GE(q.u0, 0.0f);
        EXPECT_LE(q.u1, 1.0f);
        EXPECT_LE(q.v1, q.v0);
        lastPage = std::max(lastPage, q.page);
    }
    // The highest page used by a quad is the last one there is, so no page was added without need.
    EXPECT_EQ(lastPage + 1u, provider.pageCount());
}

TEST_F(LayoutTest, SceneFieldsAreRead) {
    // Has to run before the prefab is built, so that the type name "Text" in the document can be
    // resolved to a component.
    Engine::UISystem::RegisterComponents();
    auto prefab = Engine::Prefab::FromDocument("Label", Engine::Json::parse(R"({
      "format": "qov-prefab", "version": 1,
      "root": {"name": "Label", "components": [{"type": "Text", "fields": {
        "text": "x", "lineSpacing": 1.5, "supportRichText": false, "resizeTextForBestFit": true,
        "resizeTextMinSize": 8, "resizeTextMaxSize": 30, "horizontalOverflow": 1, "verticalOverflow": 1,
        "fontStyle": 2, "font": "Other"}}]}})"));
    ASSERT_TRUE(prefab);
    auto* label = prefab->Instantiate()->GetComponent<Engine::Text>();
    ASSERT_NE(label, nullptr);
    EXPECT_FLOAT_EQ(label->lineSpacing, 1.5f);
    EXPECT_FALSE(label->supportRichText);
    EXPECT_TRUE(label->resizeTextForBestFit);
    EXPECT_EQ(label->resizeTextMinSize, 8);
    EXPECT_EQ(label->resizeTextMaxSize, 30);
    // Enum fields are stored as numbers: 1 is Overflow for both directions and, below, 2 is Italic
    // for fontStyle. Renumbering these enums would change the meaning of stored scenes.
    EXPECT_EQ(label->horizontalOverflow, Engine::HorizontalWrapMode::Overflow);
    EXPECT_EQ(label->verticalOverflow, Engine::VerticalWrapMode::Overflow);
    EXPECT_EQ(label->fontStyle, Engine::FontStyle::Italic);
    EXPECT_EQ(label->font, "Other");
    EXPECT_EQ(Engine::Text().font, Engine::Text::DEFAULT_FONT);
}

}  // namespace
}  // namespace TextTest
