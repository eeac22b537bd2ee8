/*
 * Checks conversion between float colours and eight-digit RRGGBBAA text, and the rich-text colour
 * tag built from it.
 */
#include "util/ColorHelper.h"

#include <gtest/gtest.h>

namespace {

using Core::ColorHelper;
using Engine::Color;

TEST(ColorHelperTest, ColorToHexRoundsHalfToEvenAndClamps) {
    // Each channel is scaled by 255, rounded and written as two upper-case digits. Yellow gives
    // 255, 235, 4 because the constant is not pure (1, 1, 0).
    const struct {
        Color color;
        const char* hex;
    } cases[] = {
        {Color(1, 0, 0, 1), "FF0000FF"},
        {Color(0, 0, 0, 1), "000000FF"},
        {Color(0.5f, 0.5f, 0.5f, 0.5f), "80808080"},        // 127.5 -> 128 (even)
        {Color(2.5f / 255, 3.5f / 255, 0, 0), "02040000"},  // 2.5 -> 2, 3.5 -> 4
        {Color(-1, 2, 0, 1), "00FF00FF"},                   // out of range clamps
        {Color::yellow(), "FFEB04FF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorHelper::ColorToHex(c.color), c.hex) << c.hex;
}

TEST(ColorHelperTest, HexToColorReadsFourPairs) {
    const Color c = ColorHelper::HexToColor("FF000080");
    EXPECT_FLOAT_EQ(c.r, 1);
    EXPECT_FLOAT_EQ(c.g, 0);
    EXPECT_FLOAT_EQ(c.b, 0);
    // 0x80 is 128, which reads back as about 0.502, so a colour of 0.5 does not survive a round
    // trip exactly.
    EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(ColorHelper::HexToColor("00ff00ff").g, 1);
    // Short or malformed input: missing colour channels read 0, a missing alpha reads opaque.
    const Color shortHex = ColorHelper::HexToColor("FF00");
    EXPECT_EQ(shortHex, Color(1, 0, 0, 1));
    EXPECT_EQ(ColorHelper::HexToColor("zz"), Color(0, 0, 0, 1));
}

TEST(ColorHelperTest, ToColorWrapsInMarkup) {
    EXPECT_EQ(ColorHelper::ToColor("x", Color::red()), "<color=#FF0000FF>x</color>");
    // The text overload puts the given digits into the tag unchanged.
    EXPECT_EQ(ColorHelper::ToColor("hi", "11223344"), "<color=#11223344>hi</color>");
}

}  // namespace
