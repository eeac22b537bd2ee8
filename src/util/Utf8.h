#pragma once
// Utf8: the one UTF-8 and UTF-16 codec of the code base.
//
//   std::size_t pos = 0;
//   while (pos < text.size()) { char32_t cp = Core::Utf8::Decode(text, pos); ... }
//   Core::Utf8::EncodeUtf16(cp, [&](char16_t unit) { units += unit; });
//
// TryDecode reads one well-formed sequence (no overlong forms, no surrogates, nothing above
// U+10FFFF) at pos and advances past it, or gives nothing and leaves pos where it was. Decode is
// the lenient form: a malformed sequence gives U+FFFD and consumes one byte, so every byte is
// consumed exactly once. Append (to a string) and Write (through a pointer, at most four bytes)
// encode a code point (callers pass valid scalar values).
//
// UTF-16: EncodeUtf16 hands a code point's one unit, or its surrogate pair, to emit.
// DecodeUtf16 reads a surrogate pair at pos as one code point and anything else, a lone
// surrogate included, as the unit itself (callers decide what a lone surrogate becomes).
// Pure functions, safe from any thread; pos must be below the text's size.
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

    // Writes cp's bytes at out and returns the position after them.
    static char* Write(char* out, char32_t cp) {
        if (cp < 0x80) {
            *out++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *out++ = static_cast<char>(0xC0 | (cp >> 6));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (cp >> 12));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (cp >> 18));
            *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
        return out;
    }

    static void Append(std::string& out, char32_t cp) {
        char bytes[4];
        out.append(bytes, static_cast<std::size_t>(Write(bytes, cp) - bytes));
    }

    static constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
    static constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
    static constexpr bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

    template <class Emit>
    static void EncodeUtf16(char32_t cp, Emit&& emit) {
        if (cp < 0x10000) {
            emit(static_cast<char16_t>(cp));
            return;
        }
        const char32_t v = cp - 0x10000;
        emit(static_cast<char16_t>(0xD800 + (v >> 10)));
        emit(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }

    static char32_t DecodeUtf16(std::u16string_view units, std::size_t& pos) {
        const char32_t unit = units[pos++];
        if (IsHighSurrogate(unit) && pos < units.size() && IsLowSurrogate(units[pos]))
            return 0x10000 + ((unit - 0xD800) << 10) + (units[pos++] - 0xDC00);
        return unit;
    }
};

}  // namespace Core
