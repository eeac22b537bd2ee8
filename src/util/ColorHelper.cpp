/*
 * Converts colours to and from hex digits and wraps text in colour markup. The ToColor overload
 * taking a colour formats it with ColorToHex and passes the digits to the text overload.
 */
#include "util/ColorHelper.h"

#include <cmath>

namespace Core {
namespace {

int ChannelByte(float channel) {
    // nearbyint rounds half to even under the default rounding mode.
    const float scaled = std::nearbyint(channel * 255.0f);
    // Rounding comes first, then clamping: 0.5 gives 127.5, which rounds to 128. The negated test
    // catches NaN, since comparisons with NaN are false, before the integer cast.
    if (!(scaled > 0.0f)) return 0;  // also NaN
    if (scaled > 255.0f) return 255;
    return static_cast<int>(scaled);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

float ReadChannel(std::string_view hex, std::size_t at, float fallback) {
    // Both digits must exist, otherwise the fallback applies. "FF8000" has no pair at 6, so
    // HexToColor gives it alpha 1.
    if (at + 1 >= hex.size()) return fallback;
    const int high = HexDigit(hex[at]);
    const int low = HexDigit(hex[at + 1]);
    if (high < 0 || low < 0) return fallback;
    return static_cast<float>(high * 16 + low) / 255.0f;
}

}  // namespace

std::string ColorHelper::ColorToHex(const Engine::Color& color) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(8);
    for (const float channel : {color.r, color.g, color.b, color.a}) {
        const int value = ChannelByte(channel);
        hex += kDigits[value >> 4];
        hex += kDigits[value & 0x0F];
    }
    return hex;
}

Engine::Color ColorHelper::HexToColor(std::string_view hex) {
    return {ReadChannel(hex, 0, 0.0f), ReadChannel(hex, 2, 0.0f), ReadChannel(hex, 4, 0.0f),
            ReadChannel(hex, 6, 1.0f)};
}

std::string ColorHelper::ToColor(std::string_view str, std::string_view hex) {
    std::string out;
    // The 17 extra characters are the markup: 8 for "<color=#", 1 for ">" and 8 for "</color>".
    // The hex text is inserted as given, so it must not bring its own '#'.
    out.reserve(str.size() + hex.size() + 17);
    out.append("<color=#").append(hex).append(">").append(str).append("</color>");
    return out;
}

std::string ColorHelper::ToColor(std::string_view str, const Engine::Color& color) {
    return ToColor(str, ColorToHex(color));
}

}  // namespace Core
