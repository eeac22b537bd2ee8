#include "core/LogValue.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// The general form: the shortest round-trip text with an upper-case exponent.
template <class F>
std::string Reference(F value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    std::string out(text, result.ptr);
    for (char& c : out) {
        if (c == 'e') c = 'E';
    }
    return out;
}

template <class F>
void ExpectSameAsReference(F value) {
    EXPECT_EQ(Core::FloatText(static_cast<double>(value), std::is_same_v<F, float>), Reference(value))
        << "value " << static_cast<double>(value);
}

// Multiples of 1/8 below 1000 take a shortcut: every one of them (and each neighbour that does
// not) must read as the general form does, in single and double precision.
TEST(LogValueTest, EveryEighthAndItsNeighboursReadAsTheShortestRoundTripForm) {
    for (int eighths = -8010; eighths <= 8010; ++eighths) {
        const double value = eighths / 8.0;
        const auto single = static_cast<float>(value);
        ExpectSameAsReference(single);
        ExpectSameAsReference(std::nextafter(single, 2000.0F));
        ExpectSameAsReference(std::nextafter(single, -2000.0F));
        ExpectSameAsReference(value);
        ExpectSameAsReference(std::nextafter(value, 2000.0));
        ExpectSameAsReference(std::nextafter(value, -2000.0));
        if (testing::Test::HasFailure()) return;  // one value is enough to show the fault
    }
}

TEST(LogValueTest, SpecialValuesKeepTheirTexts) {
    const struct {
        double value;
        bool single;
        const char* expected;
    } cases[] = {
        {0.0, true, "0"},
        {-0.0, true, "-0"},
        {-0.0, false, "-0"},
        {0.1, false, "0.1"},
        {0.1F, true, "0.1"},
        {1000.0, true, "1000"},
        {1e20, true, "1E+20"},
        {-7.875, false, "-7.875"},
        {std::numeric_limits<double>::quiet_NaN(), false, "NaN"},
        {std::numeric_limits<double>::infinity(), true, "Infinity"},
        {-std::numeric_limits<double>::infinity(), false, "-Infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Core::FloatText(c.value, c.single), c.expected) << c.value;
}

}  // namespace
