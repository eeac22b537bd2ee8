#include "core/LogValue.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace Core {
namespace {

// Multiples of 1/8 below 1000 in magnitude (0.5, 2.25, 100, -7.875: the values a game logs
// most) are written straight from their eighths. Such a value is exact in binary and its
// decimal has at most three decimals, which is also its shortest round-trip form and the one
// std::to_chars picks (fixed, below 1000 never longer than the exponent form). False for
// every other value, and for zero (its sign is std::to_chars's to write).
bool AppendEighths(std::string& out, double value) {
    const double eighths = value * 8.0;  // exact: a power of two
    if (!(eighths > -8000.0 && eighths < 8000.0)) return false;
    const auto whole = static_cast<int>(eighths);
    if (whole == 0 || static_cast<double>(whole) != eighths) return false;
    static constexpr std::string_view FRACTIONS[8] = {"", ".125", ".25", ".375", ".5", ".625", ".75", ".875"};
    const unsigned magnitude = whole < 0 ? static_cast<unsigned>(-whole) : static_cast<unsigned>(whole);
    char digits[8];
    char* end = digits;
    if (whole < 0) *end++ = '-';
    end = std::to_chars(end, digits + sizeof digits, magnitude >> 3U).ptr;
    out.append(digits, end);
    out += FRACTIONS[magnitude & 7U];
    return true;
}

}  // namespace

void AppendFloatText(std::string& out, double value, bool single) {
    if (AppendEighths(out, value)) return;
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "Infinity" : "-Infinity";
        return;
    }
    std::array<char, 64> buffer{};
    const auto result =
        single ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<float>(value))
               : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    for (char* c = buffer.data(); c != result.ptr; ++c) {
        if (*c == 'e') *c = 'E';
    }
    out.append(buffer.data(), result.ptr);
}

std::string FloatText(double value, bool single) {
    std::string text;
    AppendFloatText(text, value, single);
    return text;
}

}  // namespace Core
