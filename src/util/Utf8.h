#pragma once
// Utf8: the one UTF-8 decoder (and encoder) of the code base.
//
//   std::size_t pos = 0;
//   while (pos < text.size()) { char32_t cp = Core::Utf8::Decode(text, pos); ... }
//
// TryDecode reads one well-formed sequence (no overlong forms, no surrogates, nothing above
// U+10FFFF) at pos and advances past it, or gives nothing and leaves pos where it was. Decode is
// the lenient form: a malformed sequence gives U+FFFD and consumes one byte, so every byte is
// consumed exactly once. Append writes a code point (callers pass valid scalar values). Pure
// functions, safe from any thread; pos must be below text.size().
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Core {

class Utf8 {
public:
    static constexpr char32_t REPLACEMENT = 0xFFFD;

    static std::optional<char32_t> TryDecode(std::string_view text, std::size_t& pos) {
        const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
        const std::uint8_t lead = byte(pos);
        if (lead < 0x80) {
            ++pos;
            return lead;
        }
        std::size_t length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, cp = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, cp = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, cp = lead & 0x07, minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        if (length > text.size() - pos) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const std::uint8_t next = byte(pos + k);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            cp = cp << 6 | (next & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        pos += length;
        return cp;
    }

    static char32_t Decode(std::string_view text, std::size_t& pos) {
        if (const auto cp = TryDecode(text, pos)) return *cp;
        ++pos;
        return REPLACEMENT;
    }

    static void Append(std::string& out, char32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
};

}  // namespace Core
