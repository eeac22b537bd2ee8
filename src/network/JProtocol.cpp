/*
 * Writes the envelope as ASCII-only JSON. AppendJson lays out the two members and passes each
 * string to AppendAsciiJsonString, which copies plain runs whole and escapes the rest. All output
 * is appended to the caller's string.
 */
#include "network/JProtocol.h"

#include <array>

#include "util/Utf8.h"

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
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
        while (run < text.size() && kPlain[static_cast<std::uint8_t>(text[run])])
            ++run;
        if (run > pos) {
            out.append(text.data() + pos, run - pos);
            pos = run;
            // The run may have reached the end, where there is no byte left to read below.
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
        Core::Utf8::EncodeUtf16(Core::Utf8::Decode(text, pos),
                                [&out](char16_t unit) { AppendU16(out, unit); });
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
    // Enough when nothing is escaped: msg "ab" without a result reserves 30 bytes and writes 26.
    // Escapes may make the string grow further.
    out.reserve(24 + msg.size() + (result ? result->size() + 8 : 4));
    AppendJson(out);
    return out;
}

}  // namespace Network
