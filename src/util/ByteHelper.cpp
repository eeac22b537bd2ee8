#include "util/ByteHelper.h"

#include <array>

#include "util/Utf8.h"

namespace Core {
namespace {

// Returns -1 for a character that is not a hex digit, which HexStringToString tests for.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::u16string ByteHelper::ToUtf16(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        Utf8::EncodeUtf16(Utf8::Decode(text, pos), [&units](char16_t unit) { units += unit; });
    }
    return units;
}

void ByteHelper::Encrypt(std::span<std::uint8_t> data, std::string_view key) {
    const std::u16string units = ToUtf16(key);
    // Also keeps the modulo below from dividing by zero.
    if (units.empty()) return;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // With key "AB", byte 2 uses 'A' again: 0x10 ^ 0x41 = 0x51, and a second pass restores
        // 0x10.
        data[i] = static_cast<std::uint8_t>(data[i] ^ (units[i % units.size()] & 0xFF));
    }
}

void ByteHelper::Decode(std::span<std::uint8_t> data, std::string_view key) {
    Encrypt(data, key);
}

std::string ByteHelper::StringToHexString(std::string_view s) {
    static constexpr std::array<char, 16> kDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string out;
    out.reserve(s.size() * 2);
    for (const char c : s) {
        // Unsigned, so bytes above 0x7F cannot produce a negative digit index.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 16) out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::string ByteHelper::HexStringToString(std::string_view hs) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hs.size() / 2);
    // Testing i + 1 avoids unsigned underflow on empty input. "416" yields the byte 0x41 and skips
    // the 6.
    for (std::size_t i = 0; i + 1 < hs.size(); i += 2) {
        const int high = HexValue(hs[i]);
        const int low = HexValue(hs[i + 1]);
        if (high < 0 || low < 0) return {};
        bytes.push_back(static_cast<std::uint8_t>((high << 4) | low));
    }
    return bytesToString(bytes);
}

std::string ByteHelper::bytesToString(std::span<const std::uint8_t> bytes) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string out;
    out.reserve(raw.size());
    // Decodes and re-encodes each code point, so the result is valid UTF-8 even when the input is
    // not.
    for (std::size_t pos = 0; pos < raw.size();)
        Utf8::Append(out, Utf8::Decode(raw, pos));
    return out;
}

std::vector<std::uint8_t> ByteHelper::stringToBytes(std::string_view str) {
    return {reinterpret_cast<const std::uint8_t*>(str.data()),
            reinterpret_cast<const std::uint8_t*>(str.data()) + str.size()};
}

}  // namespace Core
