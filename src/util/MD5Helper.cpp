/*
 * Computes MD5 through OpenSSL's digest interface and formats the result as hex. The public
 * functions feed bytes or stream chunks into one local context and finish it once; a failure at
 * any step ends in an empty string.
 */
#include "util/MD5Helper.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>

namespace Helper {
namespace {

struct DigestContext {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    // Once false it stays false: Update then does nothing and Finish returns the empty text, so
    // callers need no checks in between.
    bool ok = false;
    DigestContext() { ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) == 1; }
    void Update(const void* data, std::size_t size) {
        if (ok && size > 0) ok = EVP_DigestUpdate(ctx.get(), data, size) == 1;
    }
    std::string Finish() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (!ok || EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) return {};
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        hex.reserve(std::size_t{length} * 2);
        for (unsigned int i = 0; i < length; ++i) {
            hex += kDigits[digest[i] >> 4];
            hex += kDigits[digest[i] & 0x0F];
        }
        return hex;
    }
};

}  // namespace

std::string MD5Helper::md5(std::span<const std::uint8_t> bytes) {
    DigestContext context;
    context.Update(bytes.data(), bytes.size());
    return context.Finish();
}

std::string MD5Helper::md5(std::istream& stream) {
    DigestContext context;
    std::array<char, std::size_t{64} * 1024> chunk{};
    while (stream) {
        // The last read usually comes up short and sets the fail state, yet gcount still reports
        // its bytes, so they are hashed before the loop ends. 100000 bytes arrive as 65536 and
        // then 34464.
        stream.read(chunk.data(), chunk.size());
        context.Update(chunk.data(), static_cast<std::size_t>(stream.gcount()));
    }
    if (stream.bad()) return {};
    return context.Finish();
}

std::string MD5Helper::string2md5(std::string_view value) {
    return md5(std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
}

std::string MD5Helper::FileMd5(const std::string& filePath) {
    // Binary mode keeps newline translation from changing the hashed bytes.
    std::ifstream file(filePath, std::ios::binary);
    if (!file.is_open()) return {};
    return md5(file);
}

}  // namespace Helper
