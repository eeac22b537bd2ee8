#pragma once
// ByteHelper: byte and text conversions shared by the framework and the hotfix assembly.
// Texts are UTF-8 std::strings; everything here is pure and safe from any thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Core {

class ByteHelper {
public:
    // XORs byte i with the low 8 bits of the key's UTF-16 unit at i modulo the key length, in
    // place. An empty key leaves the data unchanged.
    static void Encrypt(std::span<std::uint8_t> data, std::string_view key);
    // The same operation: applying it twice restores the data.
    static void Decode(std::span<std::uint8_t> data, std::string_view key);

    // UTF-8 bytes of s, each as lower-case hex without a leading zero ("\n" -> "a", "A" -> "41").
    // Not reversible for bytes below 16; it is the stable file-name form of a logical name.
    static std::string StringToHexString(std::string_view s);
    // Reads two hex digits per byte (a trailing odd digit is ignored) and decodes UTF-8.
    // Returns the empty text when a pair is not hexadecimal.
    static std::string HexStringToString(std::string_view hs);

    // UTF-8 decoding (invalid sequences become U+FFFD) and encoding.
    static std::string bytesToString(std::span<const std::uint8_t> bytes);
    static std::vector<std::uint8_t> stringToBytes(std::string_view str);

    // The UTF-16 units of a UTF-8 text (invalid sequences become U+FFFD).
    static std::u16string ToUtf16(std::string_view text);
};

}  // namespace Core
