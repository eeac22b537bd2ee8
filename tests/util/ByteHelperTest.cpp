#include "util/ByteHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Core::ByteHelper;

TEST(ByteHelperTest, StringToHexStringDropsLeadingZeros) {
    const struct {
        std::string text;
        std::string hex;
    } cases[] = {
        {"\n", "a"},
        {"A", "41"},
        {std::string("\x01\x10", 2), "110"},
        {"", ""},
        {"\xE4\xB8\xAD", "e4b8ad"},  // one CJK character, UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteHelper::StringToHexString(c.text), c.hex) << c.hex;
}

TEST(ByteHelperTest, HexStringToStringReadsPairsAndIgnoresOddTail) {
    EXPECT_EQ(ByteHelper::HexStringToString("4142"), "AB");
    EXPECT_EQ(ByteHelper::HexStringToString("41424"), "AB");
    EXPECT_EQ(ByteHelper::HexStringToString("e4B8aD"), "\xE4\xB8\xAD");
    EXPECT_EQ(ByteHelper::HexStringToString(""), "");
    EXPECT_EQ(ByteHelper::HexStringToString("4g"), "");  // not hexadecimal
    // Round trip holds for text whose bytes are all 16 or above.
    const std::string text = "Hello, \xE4\xB8\x96\xE7\x95\x8C";
    EXPECT_EQ(ByteHelper::HexStringToString(ByteHelper::StringToHexString(text)), text);
}

TEST(ByteHelperTest, EncryptXorsWithLowByteOfUtf16KeyUnitsAndDecodeRestores) {
    // Key "A\xE4\xB8\xAD" is the UTF-16 units 0x0041, 0x4E2D: low bytes 0x41, 0x2D.
    std::vector<std::uint8_t> data{0x00, 0x00, 0xFF, 0x01};
    ByteHelper::Encrypt(data, "A\xE4\xB8\xAD");
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0x41, 0x2D, 0xFF ^ 0x41, 0x01 ^ 0x2D}));
    ByteHelper::Decode(data, "A\xE4\xB8\xAD");
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0x00, 0x00, 0xFF, 0x01}));

    std::vector<std::uint8_t> untouched{1, 2, 3};
    ByteHelper::Encrypt(untouched, "");
    EXPECT_EQ(untouched, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(ByteHelperTest, BytesAndStringsConvertAsUtf8) {
    const std::vector<std::uint8_t> bytes{0x61, 0xE4, 0xB8, 0xAD};
    EXPECT_EQ(ByteHelper::bytesToString(bytes), "a\xE4\xB8\xAD");
    EXPECT_EQ(ByteHelper::stringToBytes("a\xE4\xB8\xAD"), bytes);
    // Invalid UTF-8 decodes to the replacement character, as a lenient decoder does.
    const std::vector<std::uint8_t> broken{0x61, 0xFF, 0xE4, 0xB8};
    EXPECT_EQ(ByteHelper::bytesToString(broken), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
