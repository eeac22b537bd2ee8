/*
 * Checks helpers for UTF-8 text: display width, Chinese numerals, digit grouping, placeholder
 * formatting, character classes, SHA-256 and UTF-16 conversion. Larger groups run from tables and
 * print the failing input. The functions are called directly without a fixture; the one piece of
 * shared state is the language look-up, which its test installs and takes away again.
 */
#include "util/StringHelper.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {
using Core::StringHelper;

TEST(StringHelperTest, DisplayWidthCountsUtf16Units) {
    // An ASCII character counts 1 and any other UTF-16 unit 2, so "ab中文" is 1 + 1 + 2 + 2 = 6 and
    // a surrogate pair is 4.
    struct Case {
        std::string text;
        int width;
    } cases[] = {
        {"", 0},      {"abc", 3}, {"ab中文", 6}, {"é", 2}, {"\xF0\x9F\x98\x80", 4} /* U+1F600: two units */,
        {"中a。", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringHelper::Length(c.text), c.width) << c.text;
}

TEST(StringHelperTest, InputReviseDropsFromTheEndUntilItFits) {
    // For "ab中文" with limit 3, the width falls from 6 to 4 and then 2, leaving "ab". The emoji
    // case has width 5 with limit 4; dropping half the pair would leave an invalid unit, so the
    // result is "a". A limit of zero or less empties the text.
    struct Case {
        std::string text;
        int limit;
        std::string expected;
    } cases[] = {
        {"ab中文", 3, "ab"}, {"ab中文", 4, "ab中"},         {"ab中文", 6, "ab中文"}, {"ab中文", 0, ""},
        {"abc", -1, ""},     {"a\xF0\x9F\x98\x80", 4, "a"},  // a surrogate pair goes as a whole
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringHelper::InputRevise(c.text, c.limit), c.expected) << c.text;
}

TEST(StringHelperTest, ToChineseReadsStandardNumerals) {
    // Digits are read in groups of four, and a run of zeros inside the number is spoken as a
    // single 零: 120000005 splits into 1, 2000 and 0005, giving 一亿, 二千万, 零五. A leading 一十 shortens
    // to 十, as in 12 or 150000, but 110 keeps it after the hundred.
    struct Case {
        long long num;
        std::string expected;
    } cases[] = {
        {0, "零"},
        {5, "五"},
        {10, "十"},
        {12, "十二"},
        {20, "二十"},
        {105, "一百零五"},
        {110, "一百一十"},
        {1001, "一千零一"},
        {1010, "一千零一十"},
        {10010, "一万零一十"},
        {100000, "十万"},
        {150000, "十五万"},
        {1000000, "一百万"},
        {10000001, "一千万零一"},
        {10000100, "一千万零一百"},
        {100000000, "一亿"},
        {100010000, "一亿零一万"},
        {120000005, "一亿二千万零五"},
        {2147483647, "二十一亿四千七百四十八万三千六百四十七"},
        {-3, "负三"},
        {-10, "负十"},
        {-105, "负一百零五"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringHelper::ToChinese(c.num), c.expected) << c.num;
    // The smallest 64-bit value has no positive counterpart, so plain negation would overflow.
    // Only the sign is compared, which is three bytes in UTF-8.
    EXPECT_EQ(StringHelper::ToChinese(INT64_MIN).substr(0, 3), "负");
}

TEST(StringHelperTest, ThousandsGroupingBothWays) {
    EXPECT_EQ(StringHelper::numberToThousands(0), "0");
    EXPECT_EQ(StringHelper::numberToThousands(999), "999");
    EXPECT_EQ(StringHelper::numberToThousands(1000), "1,000");
    EXPECT_EQ(StringHelper::numberToThousands(-1234567), "-1,234,567");
    EXPECT_EQ(StringHelper::numberToThousands(INT64_MIN), "-9,223,372,036,854,775,808");

    // Commas, outer spaces, a sign and an all-zero fraction are accepted. Since 0 also stands for
    // failure, a caller cannot tell "abc" from "0" by the result.
    struct Case {
        std::string text;
        int expected;
    } cases[] = {
        {"", 0},
        {"1,234", 1234},
        {"-1,234,567", -1234567},
        {"+12", 12},
        {"12.000", 12},
        {" 7 ", 7},
        {"2,147,483,647", 2147483647},
        {"-2147483648", INT32_MIN},
        // Not whole 32-bit numbers: a warning and 0.
        {"12.5", 0},
        {"abc", 0},
        {"2147483648", 0},
        {",12", 0},
        {"1e3", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringHelper::thousandthToNumber(c.text), c.expected) << c.text;
}

TEST(StringHelperTest, ToFormatFillsKnownPlaceholdersOnly) {
    // An index without an argument stays in the text as written.
    EXPECT_EQ(StringHelper::ToFormat("{0}-{1}", 7), "7-{1}");
    EXPECT_EQ(StringHelper::ToFormat("{1}{0}{1}", "a", "b"), "bab");
    EXPECT_EQ(StringHelper::ToFormat("{x} {0", 1), "{x} {0");
    EXPECT_EQ(StringHelper::ToFormat("", 1), "");
    // Booleans are written with a capital letter.
    EXPECT_EQ(StringHelper::ToFormat("{0} {1} {2}", 1.5, true, std::string("s")), "1.5 True s");
    // The float is written in its short form, not widened to a double, which would show digits
    // such as 0.10000000149.
    EXPECT_EQ(StringHelper::ToFormat("{0}", 0.1f), "0.1");
    // Only the decimal index itself is a placeholder: a leading zero makes it text.
    EXPECT_EQ(StringHelper::ToFormat("{01}|{00}|{0}|{1}", "a", "b"), "{01}|{00}|a|b");
    // Both digits form one index, so this is the eleventh argument and not {1} followed by a zero.
    EXPECT_EQ(StringHelper::ToFormat("{10}", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, "ten"), "ten");
}

TEST(StringHelperTest, CharacterClassOperations) {
    EXPECT_TRUE(StringHelper::HasChinese("abc中"));
    // The ideographic full stop is punctuation and does not count as Chinese.
    EXPECT_FALSE(StringHelper::HasChinese("abc。"));
    EXPECT_FALSE(StringHelper::HasChinese("\xE9\xBE\xA6"));  // U+9FA6 is past the range

    // Empty text passes because it holds no character that breaks the rule.
    EXPECT_TRUE(StringHelper::IsEnglishOrNumber(""));
    EXPECT_TRUE(StringHelper::IsEnglishOrNumber("abcXYZ019"));
    EXPECT_FALSE(StringHelper::IsEnglishOrNumber("ab c"));
    EXPECT_FALSE(StringHelper::IsEnglishOrNumber("ab中"));

    // Only the space character goes; the tab stays.
    EXPECT_EQ(StringHelper::RemoveAllSpaces(" a b\tc "), "ab\tc");
    // The half-width ¥ stays, while the full-width ￥ in the next check is removed.
    EXPECT_EQ(StringHelper::RemoverSpecificChar("你好，[世界]！a-b_c《d》“e”…f×g¥"), "你好世界abcdefg¥");
    EXPECT_EQ(
        StringHelper::RemoverSpecificChar(" []^-_*×―()$%~!/@#…&￥—+=<>《》|！?？:：•`·、。，；,.;\"‘’“”"),
        "");
}

TEST(StringHelperTest, SpecificCharIsTheRemovedRegexClass) {
    const std::string cls(StringHelper::SpecificChar);
    ASSERT_EQ(cls.front(), '[');
    ASSERT_EQ(cls.back(), ']');
    // 49 members: count code points of the body, leaving out the escaping backslashes.
    int members = 0;
    // Continuation bytes in UTF-8 have the top bits 10, so skipping them counts each character
    // once. The bounds leave out the enclosing brackets.
    for (std::size_t i = 1; i + 1 < cls.size(); ++i)
        if ((static_cast<unsigned char>(cls[i]) & 0xC0) != 0x80 && cls[i] != '\\') ++members;
    EXPECT_EQ(members, 49);
    const std::regex re(cls);
    // std::regex matches single chars here, so only one-byte members can be tried against the
    // class.
    for (const char* member : {" ", "[", "]", "^", "-", "_", "*", "\"", ";", "|"})
        EXPECT_TRUE(std::regex_match(member, re)) << member;
    for (const char* other : {"a", "\\", "0"})
        EXPECT_FALSE(std::regex_match(other, re)) << other;
}

TEST(StringHelperTest, TextOperations) {
    // The cast selects the overload that takes a pointer.
    EXPECT_TRUE(StringHelper::IsNullOrEmpty(static_cast<const std::string*>(nullptr)));
    EXPECT_TRUE(StringHelper::IsNullOrEmpty(""));
    EXPECT_FALSE(StringHelper::isEmpty("x"));
    EXPECT_TRUE(StringHelper::Contains("hello", "ell"));
    EXPECT_FALSE(StringHelper::Contains("hello", "Ell"));
    EXPECT_EQ(StringHelper::Replace("a.b.c", ".", "::"), "a::b::c");
    // Matches are taken from the left without overlap: the first two letters become "b" and the
    // third remains.
    EXPECT_EQ(StringHelper::Replace("aaa", "aa", "b"), "ba");
    EXPECT_EQ(StringHelper::Replace("abc", "", "x"), "abc");
    // The input holds a backslash followed by n, two characters, which become one line break.
    EXPECT_EQ(StringHelper::ReplaceLine("a\\nb\\n"), "a\nb\n");
    EXPECT_EQ(StringHelper::ReplaceLine(""), "");
}

TEST(StringHelperTest, Sha256OfUtf8Bytes) {
    EXPECT_EQ(StringHelper::sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(StringHelper::sha256("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(StringHelperTest, Utf16RoundTripAndInvalidBytes) {
    const std::string text = "a中\xF0\x9F\x98\x80z";
    const std::u16string units = StringHelper::ToUtf16(text);
    // One unit each for a, 中 and z, and two for the emoji.
    EXPECT_EQ(units.size(), 5u);
    EXPECT_EQ(StringHelper::ToUtf8(units), text);
    // The literal is split because "\xFFa" would be read as one hexadecimal escape.
    EXPECT_EQ(StringHelper::ToUtf16("\xFF"
                                    "a"),
              std::u16string(u"\uFFFDa"));
    // A high surrogate on its own has no UTF-8 form and becomes U+FFFD.
    EXPECT_EQ(StringHelper::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

// Leaves {0} in its result, so the test shows that formatting happens after the look-up.
std::string FakeLookup(std::string_view key) {
    return "<" + std::string(key) + " {0}>";
}

TEST(StringHelperTest, ToLanguageFormatsTheLookedUpText) {
    EXPECT_EQ(StringHelper::ToLanguage("加载{0}", 3), "加载3");  // no look-up installed: the key
    StringHelper::SetLanguageLookup(&FakeLookup);
    EXPECT_EQ(StringHelper::ToLanguage("k", 9), "<k 9>");
    // The look-up outlives the test, so it is removed to keep later tests on the plain key.
    StringHelper::SetLanguageLookup(nullptr);
}

}  // namespace
