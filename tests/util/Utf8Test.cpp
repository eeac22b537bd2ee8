/*
 * Checks the UTF-8 and UTF-16 conversions against tables of code points, with the edges of each
 * encoded length and malformed input included. The lenient decoder is driven through a helper that
 * reads a whole text, while the strict one is tested for leaving its position alone on failure.
 */
#include "util/Utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Core::Utf8;

// What the lenient decoder makes of each input: the code points, in order.
std::vector<char32_t> DecodeAll(std::string_view text) {
    std::vector<char32_t> out;
    // The loop has no step of its own: it ends only because Decode moves pos forward on malformed
    // bytes too.
    for (std::size_t pos = 0; pos < text.size();)
        out.push_back(Utf8::Decode(text, pos));
    return out;
}

TEST(Utf8Test, DecodesWellFormedAndReplacesMalformedBytesOneByOne) {
    // A malformed sequence gives one U+FFFD per byte, not one for the whole. The truncated E4 B8
    // yields two: E4 lacks its last continuation byte, then B8 stands alone. After a bad
    // continuation the valid 'a' must survive.
    const struct {
        const char* name;
        std::string_view text;
        std::vector<char32_t> expected;
    } cases[] = {
        {"ascii", "aZ", {U'a', U'Z'}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE4\xB8\xAD", {0x4E2D}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"real replacement char", "\xEF\xBF\xBD", {0xFFFD}},
        {"overlong", "\xC0\xAF", {0xFFFD, 0xFFFD}},
        {"surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"truncated", "\xE4\xB8", {0xFFFD, 0xFFFD}},
        {"bad continuation",
         "\xE4"
         "a",
         {0xFFFD, U'a'}},
        {"lone continuation", "\x80", {0xFFFD}},
        {"invalid lead", "\xFF", {0xFFFD}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeAll(c.text), c.expected) << c.name;
}

TEST(Utf8Test, TryDecodeLeavesThePositionOnFailureAndAppendRoundTrips) {
    // Position 1 is the overlong C0 AF after the 'a', so an unchanged pos of 1 shows that the
    // failed read consumed nothing.
    std::size_t pos = 1;
    EXPECT_FALSE(Utf8::TryDecode("a\xC0\xAF", pos));
    EXPECT_EQ(pos, 1u);
    // The four values encode to 1, 2, 3 and 4 bytes; the last three are the largest of their
    // length.
    for (const char32_t cp : {char32_t(0x41), char32_t(0x7FF), char32_t(0xFFFF), char32_t(0x10FFFF)}) {
        std::string text;
        Utf8::Append(text, cp);
        std::size_t at = 0;
        EXPECT_EQ(Utf8::TryDecode(text, at), cp);
        EXPECT_EQ(at, text.size());
    }
}

TEST(Utf8Test, Utf16UnitsAndPairsRoundTripAndLoneSurrogatesComeBackAsThemselves) {
    // Pairs split the code point less 0x10000 into two ten-bit halves. For 0x1F600 that leaves
    // 0xF600, whose halves 0x3D and 0x200 give D83D and DE00.
    const struct {
        char32_t cp;
        std::u16string units;
    } cases[] = {
        {0x41, u"A"},
        {0xFFFF, u"\xFFFF"},
        {0x10000, u"\xD800\xDC00"},
        {0x1F600, u"\xD83D\xDE00"},
        {0x10FFFF, u"\xDBFF\xDFFF"},
    };
    for (const auto& c : cases) {
        std::u16string units;
        Utf8::EncodeUtf16(c.cp, [&](char16_t unit) { units += unit; });
        EXPECT_EQ(units, c.units) << std::hex << static_cast<unsigned>(c.cp);
        std::size_t pos = 0;
        EXPECT_EQ(Utf8::DecodeUtf16(units, pos), c.cp);
        EXPECT_EQ(pos, units.size());
    }
    // A high surrogate without its low one, a low one alone, a pair in the wrong order.
    const std::u16string lone =
        u"\xD800"
        u"a"
        u"\xDC00"
        u"\xDC00\xD800";
    std::vector<char32_t> read;
    for (std::size_t pos = 0; pos < lone.size();)
        read.push_back(Utf8::DecodeUtf16(lone, pos));
    // Five units give five values, so no two of them were joined into a pair.
    EXPECT_EQ(read, (std::vector<char32_t>{0xD800, U'a', 0xDC00, 0xDC00, 0xD800}));
}

}  // namespace
