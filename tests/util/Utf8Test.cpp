/*
 * Checks how the UTF-8 helpers treat good and bad input. One test runs a table of byte strings
 * through the lenient Decode and compares whole code point lists; the other covers the strict
 * TryDecode and checks that it reads back what Append wrote.
 */
#include "util/Utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Core::Utf8;

// What the lenient decoder makes of each input: the code points, in order.
std::vector<char32_t> DecodeAll(std::string_view text) {
    std::vector<char32_t> out;
    // The loop has no step of its own: Decode moves pos forward, by one byte for a malformed one,
    // so the loop ends.
    for (std::size_t pos = 0; pos < text.size();)
        out.push_back(Utf8::Decode(text, pos));
    return out;
}

TEST(Utf8Test, DecodesWellFormedAndReplacesMalformedBytesOneByOne) {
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
    std::size_t pos = 1;
    EXPECT_FALSE(Utf8::TryDecode("a\xC0\xAF", pos));
    EXPECT_EQ(pos, 1u);
    // The last three values are the largest that fit in two, three and four bytes, so each encoded
    // length is covered.
    for (const char32_t cp : {char32_t(0x41), char32_t(0x7FF), char32_t(0xFFFF), char32_t(0x10FFFF)}) {
        std::string text;
        Utf8::Append(text, cp);
        std::size_t at = 0;
        EXPECT_EQ(Utf8::TryDecode(text, at), cp);
        EXPECT_EQ(at, text.size());
    }
}

}  // namespace
