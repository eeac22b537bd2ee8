/*
 * Encrypts and decrypts with AES in ECB mode through OpenSSL's EVP calls, and converts bytes to
 * and from Base64. Both cipher directions share Run, which checks the key and input, logs any
 * failure and returns nullopt. The string forms chain the two halves: EncryptStr encrypts and then
 * encodes, DecryptStr decodes and then decrypts. FromBase64 refuses text without logging, so
 * DecryptStr logs for it.
 */
#include "content/CryptoHelper.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "core/Logger.h"

namespace Core {

namespace {

// Lets each early return in Run free the context.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// The key's bytes are used as they are, so their count alone selects the AES variant; null means
// an unsupported length.
const EVP_CIPHER* CipherForKey(std::size_t keyBytes) {
    switch (keyBytes) {
        case 16:
            return EVP_aes_128_ecb();
        case 24:
            return EVP_aes_192_ecb();
        case 32:
            return EVP_aes_256_ecb();
        default:
            return nullptr;
    }
}

// Takes the oldest queued error and clears the rest, so that a later failure does not report a
// leftover one.
std::string OpenSslError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return "unknown OpenSSL error";
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// One pass of EVP encryption or decryption with PKCS#7 padding.
std::optional<CryptoHelper::Bytes> Run(std::span<const std::uint8_t> input, std::string_view key,
                                       bool encrypt, const char* what) {
    const EVP_CIPHER* cipher = CipherForKey(key.size());
    if (!cipher) {
        Logger::LogError(std::string(what) + ": the AES key must be 16, 24 or 32 bytes, not " +
                         std::to_string(key.size()));
        return std::nullopt;
    }
    CipherContext ctx(EVP_CIPHER_CTX_new());
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    // The null IV is right for ECB, which uses none; the last argument selects the direction.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, keyBytes, nullptr, encrypt ? 1 : 0) != 1) {
        Logger::LogError(std::string(what) + ": " + OpenSslError());
        return std::nullopt;
    }
    if (!encrypt && input.size() % 16 != 0) {
        Logger::LogError(std::string(what) + ": the cipher text is not a whole number of blocks");
        return std::nullopt;
    }
    // Padding adds 1 to 16 bytes, so one extra block always suffices: 5 bytes encrypt to 16, and
    // 16 bytes to 32.
    CryptoHelper::Bytes out(input.size() + 16);
    int written = 0;
    int tail = 0;
    // Final writes behind what Update produced. When decrypting, Update holds back the last block
    // so that Final can check and strip its padding.
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(), static_cast<int>(input.size())) !=
            1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1) {
        Logger::LogError(std::string(what) + ": " +
                         (encrypt ? OpenSslError() : "bad padding or wrong key (" + OpenSslError() + ")"));
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(tail));
    return out;
}

}  // namespace

std::string CryptoHelper::ToBase64(std::span<const std::uint8_t> bytes) {
    // Four characters for every three bytes begun: 4 bytes give 8. EVP_EncodeBlock also writes a
    // closing NUL, which lands on the string's own terminator.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::optional<CryptoHelper::Bytes> CryptoHelper::FromBase64(std::string_view text) {
    // EVP_DecodeBlock refuses characters outside the alphabet but trims white space at both
    // ends and does not check where padding stands: check those here so that only canonical
    // text passes.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // Empty text is the valid encoding of no bytes.
    if (text.empty()) {
        return Bytes();
    }
    auto isAlphabet = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '/';
    };
    const std::size_t firstPad = text.find('=');
    std::size_t padding = 0;
    if (firstPad != std::string_view::npos) {
        // Counts everything from the first '=' to the end, so "A=BC" gives 3 and is refused here,
        // and "AB=C" gives 2 but fails on its last character.
        padding = text.size() - firstPad;
        if (padding > 2 || (padding == 2 && text.back() != '=')) {
            return std::nullopt;
        }
    }
    // These two tests refuse white space at the ends, which EVP_DecodeBlock would trim.
    if (!isAlphabet(text.front()) || (padding == 0 && !isAlphabet(text.back()))) {
        return std::nullopt;
    }
    // Before padding, the last character's low bits carry nothing and must be zero: "QR=="
    // and "QQ==" would otherwise decode to the same byte.
    if (padding > 0) {
        // The size is at least 4 and the padding at most 2, so this index is never negative; for
        // "QQ==" it is 1.
        const std::size_t last = text.size() - padding - 1;
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(alphabet, text[last]);
        // strchr finds the terminator when asked for a NUL character, so that match must be
        // refused as well.
        if (at == nullptr || *at == '\0') {
            return std::nullopt;
        }
        const auto value = static_cast<unsigned>(at - alphabet);
        // One '=' leaves 2 spare bits, two leave 4. In "QR==" R is 17, and 17 & 15 is 1, so it is
        // refused; Q is 16 and passes.
        if ((value & (padding == 1 ? 0x03U : 0x0FU)) != 0) {
            return std::nullopt;
        }
    }
    Bytes out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock counts padding as zero bytes: "QQ==" returns 3, and taking off 2 leaves the
    // one real byte.
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

std::optional<CryptoHelper::Bytes> CryptoHelper::AesEncrypt(std::span<const std::uint8_t> toEncryptArray,
                                                            std::string_view Key) {
    return Run(toEncryptArray, Key, true, "AesEncrypt");
}

std::optional<CryptoHelper::Bytes> CryptoHelper::AesDecrypt(std::span<const std::uint8_t> toDecryptArray,
                                                            std::string_view Key) {
    return Run(toDecryptArray, Key, false, "AesDecrypt");
}

// An empty value still yields one block of padding, 16 bytes, and so 24 Base64 characters.
std::optional<std::string> CryptoHelper::EncryptStr(std::string_view value, std::string_view key) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.data());
    auto cipher = Run({bytes, value.size()}, key, true, "EncryptStr");
    if (!cipher) {
        return std::nullopt;
    }
    return ToBase64(*cipher);
}

std::optional<std::string> CryptoHelper::DecryptStr(std::string_view value, std::string_view key) {
    auto cipher = FromBase64(value);
    if (!cipher) {
        Logger::LogError("DecryptStr: the text is not Base64");
        return std::nullopt;
    }
    auto plain = Run(*cipher, key, false, "DecryptStr");
    if (!plain) {
        return std::nullopt;
    }
    // The bytes are copied unchanged with their length, so embedded NULs survive and no text
    // encoding is checked.
    return std::string(plain->begin(), plain->end());
}

}  // namespace Core
