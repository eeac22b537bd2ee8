#include "network/JProtocol.h"

#include <array>

namespace Network {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendU16(std::string& out, std::uint32_t unit) {
    const char escape[6] = {'\\',
                            'u',
                            kHex[(unit >> 12) & 0xF],
                            kHex[(unit >> 8) & 0xF],
                            kHex[(unit >> 4) & 0xF],
                            kHex[unit & 0xF]};
    out.append(escape, 6);
}

// Decodes one UTF-8 sequence at text[pos]; returns the code point or U+FFFD for an invalid
// sequence, and advances pos past what it consumed (one byte for an invalid lead).
std::uint32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(pos);
    std::size_t length = 0;
    std::uint32_t cp = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + length > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t next = byte(pos + k);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = cp << 6 | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += length;
    return cp;
}

// Bytes that can be copied unchanged: printable ASCII except quote and backslash.
constexpr std::array<bool, 256> MakePlainTable() {
    std::array<bool, 256> table{};
    for (int c = 32; c <= 126; ++c)
        table[std::size_t(c)] = c != '"' && c != '\\';
    return table;
}
constexpr std::array<bool, 256> kPlain = MakePlainTable();

}  // namespace

void AppendAsciiJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t run = pos;
        while (run < text.size() && kPlain[static_cast<std::uint8_t>(text[run])])
            ++run;
        if (run > pos) {
            out.append(text.data() + pos, run - pos);
            pos = run;
            if (pos >= text.size()) break;
        }
        const char c = text[pos];
        switch (c) {
            case '"':
                out.append("\\\"");
                ++pos;
                continue;
            case '\\':
                out.append("\\\\");
                ++pos;
                continue;
            case '\b':
                out.append("\\b");
                ++pos;
                continue;
            case '\t':
                out.append("\\t");
                ++pos;
                continue;
            case '\n':
                out.append("\\n");
                ++pos;
                continue;
            case '\f':
                out.append("\\f");
                ++pos;
                continue;
            case '\r':
                out.append("\\r");
                ++pos;
                continue;
            default:
                break;
        }
        const std::uint32_t cp = DecodeUtf8(text, pos);
        if (cp >= 0x10000) {
            const std::uint32_t v = cp - 0x10000;
            AppendU16(out, 0xD800 + (v >> 10));
            AppendU16(out, 0xDC00 + (v & 0x3FF));
        } else {
            AppendU16(out, cp);
        }
    }
    out.push_back('"');
}

void JProtocol::AppendJson(std::string& out) const {
    out.append("{\"msg\":");
    AppendAsciiJsonString(out, msg);
    out.append(",\"result\":");
    if (result) {
        AppendAsciiJsonString(out, *result);
    } else {
        out.append("null");
    }
    out.push_back('}');
}

std::string JProtocol::ToJson() const {
    std::string out;
    out.reserve(24 + msg.size() + (result ? result->size() + 8 : 4));
    AppendJson(out);
    return out;
}

}  // namespace Network
