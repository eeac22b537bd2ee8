/*
 * Decodes UTF-8 into one char32_t per character, with short paths for ASCII and well-formed
 * three-byte sequences and a general path for the rest. Malformed input does not stop it: a
 * rejected byte becomes one REPLACEMENT_CHARACTER and decoding resumes at the byte after it.
 */
#include "engine/text/Utf8.h"

namespace Engine::TextRender {

std::u32string DecodeUtf8(std::string_view utf8) {
    std::u32string out;
    DecodeUtf8(utf8, out);
    return out;
}

void DecodeUtf8(std::string_view utf8, std::u32string& out) {
    out.resize(utf8.size());  // never more characters than bytes
    char32_t* write = out.data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            *write++ = static_cast<char32_t>(lead);
            ++i;
            continue;
        }
        // Most of Chinese text: a well-formed three-byte sequence outside the surrogates.
        if ((lead & 0xF0) == 0xE0 && i + 2 < size && (bytes[i + 1] & 0xC0) == 0x80 &&
            (bytes[i + 2] & 0xC0) == 0x80) {
            // For example E4 B8 AD gives 0x4000 | 0xE00 | 0x2D = U+4E2D.
            const char32_t value = (static_cast<char32_t>(lead & 0x0F) << 12) |
                                   (static_cast<char32_t>(bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
            if (value >= 0x800 && (value < 0xD800 || value > 0xDFFF)) {
                *write++ = value;
                i += 3;
                continue;
            }
        }
        // Stays 0 for a stray continuation byte or a lead of F8 and above, which marks the
        // sequence invalid below.
        int length = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, value = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, value = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, value = lead & 0x07, minimum = 0x10000;
        }
        // Tested before the loop, so a sequence cut off by the end of the input is not read past
        // it.
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= size;
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = bytes[i + static_cast<std::size_t>(k)];
            if ((next & 0xC0) != 0x80) valid = false;
            value = (value << 6) | (next & 0x3F);
        }
        // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80.
        if (valid && (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)))
            valid = false;
        if (!valid) {
            *write++ = REPLACEMENT_CHARACTER;
            // Skips one byte, not the claimed length, so E4 41 still yields the 'A' after the
            // replacement.
            ++i;
            continue;
        }
        *write++ = value;
        i += static_cast<std::size_t>(length);
    }
    out.resize(static_cast<std::size_t>(write - out.data()));
}

}  // namespace Engine::TextRender
