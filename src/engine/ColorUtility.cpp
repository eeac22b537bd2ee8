/*
 * Turns an HTML colour text into a Color. Text without a leading '#' is looked up in a table of
 * names; other text is read as hex digits and widened to one 32-bit value with red in the top byte
 * and alpha in the lowest. FromRgba then scales each byte to the range 0 to 1, and the output is
 * written only on success.
 */
#include "engine/ColorUtility.h"

#include <array>
#include <cstdint>
#include <utility>

namespace Engine {
namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Names match exactly, so "red" is found and "Red" is not.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 22> NAMED{{
    {"red", 0xFF0000FF},       {"cyan", 0x00FFFFFF},    {"blue", 0x0000FFFF},   {"darkblue", 0x0000A0FF},
    {"lightblue", 0xADD8E6FF}, {"purple", 0x800080FF},  {"yellow", 0xFFFF00FF}, {"lime", 0x00FF00FF},
    {"fuchsia", 0xFF00FFFF},   {"white", 0xFFFFFFFF},   {"silver", 0xC0C0C0FF}, {"grey", 0x808080FF},
    {"black", 0x000000FF},     {"orange", 0xFFA500FF},  {"brown", 0xA52A2AFF},  {"maroon", 0x800000FF},
    {"green", 0x008000FF},     {"olive", 0x808000FF},   {"navy", 0x000080FF},   {"teal", 0x008080FF},
    {"aqua", 0x00FFFFFF},      {"magenta", 0xFF00FFFF},
}};

Color FromRgba(std::uint32_t rgba) {
    return {static_cast<float>((rgba >> 24) & 0xFF) / 255.0f,
            static_cast<float>((rgba >> 16) & 0xFF) / 255.0f, static_cast<float>((rgba >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgba & 0xFF) / 255.0f};
}
}  // namespace

bool ColorUtility::TryParseHtmlString(std::string_view text, Color& color) {
    if (text.empty()) return false;
    if (text[0] != '#') {
        for (const auto& [name, rgba] : NAMED)
            if (name == text) {
                color = FromRgba(rgba);
                return true;
            }
        return false;
    }
    const std::string_view digits = text.substr(1);
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        // More than eight digits push the first ones out of the value, but the length check below
        // rejects such text.
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    switch (digits.size()) {
        case 3:  // #RGB: each digit doubled, opaque
            // Multiplying by 0x11 doubles a digit: "#F80" gives FF, 88 and 00, so the value
            // becomes 0xFF8800FF.
            value = ((value >> 8 & 0xF) * 0x11u) << 24 | ((value >> 4 & 0xF) * 0x11u) << 16 |
                    ((value & 0xF) * 0x11u) << 8 | 0xFF;
            break;
        case 4:
            value = ((value >> 12 & 0xF) * 0x11u) << 24 | ((value >> 8 & 0xF) * 0x11u) << 16 |
                    ((value >> 4 & 0xF) * 0x11u) << 8 | (value & 0xF) * 0x11u;
            break;
        case 6:
            // Makes room for an opaque alpha: "#FFA500" becomes 0xFFA500FF, the same value as
            // "orange".
            value = value << 8 | 0xFF;
            break;
        case 8:
            break;
        default:
            return false;
    }
    color = FromRgba(value);
    return true;
}

}  // namespace Engine
