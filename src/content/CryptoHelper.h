#pragma once
// CryptoHelper: the cipher of the enciphered local files. AES with a 128-bit block in ECB mode
// with PKCS#7 padding (key of 16, 24 or 32 bytes: AES-128/192/256), and standard Base64 with
// padding, both through OpenSSL's EVP interface.
//
//   auto text = Core::CryptoHelper::EncryptStr("{\"gold\":3}", key);   // Base64 or nullopt
//   auto json = Core::CryptoHelper::DecryptStr(*text, key);           // payload or nullopt
//
// ECB enciphers equal 16-byte blocks to equal blocks, so repeated content shows through; it is
// kept because the saved files of earlier versions use it. Every failure (key of a wrong
// length, bad Base64, bad padding, wrong key) is logged through Logger::LogError and gives
// nullopt. Stateless; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Core {

class CryptoHelper {
public:
    using Bytes = std::vector<std::uint8_t>;

    static std::optional<std::string> EncryptStr(std::string_view value, std::string_view key);
    static std::optional<std::string> DecryptStr(std::string_view value, std::string_view key);
    static std::optional<Bytes> AesEncrypt(std::span<const std::uint8_t> toEncryptArray,
                                           std::string_view Key);
    static std::optional<Bytes> AesDecrypt(std::span<const std::uint8_t> toDecryptArray,
                                           std::string_view Key);

    // Standard alphabet with padding; decoding refuses anything else (white space included).
    static std::string ToBase64(std::span<const std::uint8_t> bytes);
    static std::optional<Bytes> FromBase64(std::string_view text);
};

}  // namespace Core
