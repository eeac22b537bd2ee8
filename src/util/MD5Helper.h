#pragma once
// MD5Helper: MD5 digests as 32 lower-case hex digits (OpenSSL). Safe from any thread.
#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <string_view>

namespace Helper {

class MD5Helper {
public:
    static std::string md5(std::span<const std::uint8_t> bytes);
    // Reads the stream to its end. A stream that fails before its end gives the empty text.
    static std::string md5(std::istream& stream);
    static std::string string2md5(std::string_view value);    // of the text's UTF-8 bytes
    static std::string FileMd5(const std::string& filePath);  // empty text when the file is missing
};

}  // namespace Helper
