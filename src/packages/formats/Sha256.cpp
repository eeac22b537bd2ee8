/*
 * Wraps an OpenSSL digest context so that bytes can be hashed piece by piece and returned as hex.
 * A context is ready after construction and again after each final digest; the one-shot helpers
 * for bytes and files run on the same path.
 */
#include "packages/formats/Sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <stdexcept>

namespace Packages {

struct Sha256::Impl {
    EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : m_impl(std::make_unique<Impl>()) {
    m_impl->ctx = EVP_MD_CTX_new();
    if (!m_impl->ctx) throw std::bad_alloc();
    Reset();
}

Sha256::~Sha256() {
    if (m_impl) EVP_MD_CTX_free(m_impl->ctx);
}

Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept {
    if (this != &other) {
        // Impl has no destructor of its own, so the old context must be freed here before its
        // holder is replaced.
        if (m_impl) EVP_MD_CTX_free(m_impl->ctx);
        m_impl = std::move(other.m_impl);
    }
    return *this;
}

void Sha256::Reset() {
    EVP_DigestInit_ex(m_impl->ctx, EVP_sha256(), nullptr);
}

void Sha256::Update(const void* data, size_t size) {
    if (size) EVP_DigestUpdate(m_impl->ctx, data, size);
}

std::string Sha256::FinalHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_impl->ctx, digest, &length);
    // A finished context takes no more data until it is initialised again.
    Reset();
    return ToHex({digest, length});
}

std::string Sha256::OfBytes(std::string_view bytes) {
    Sha256 h;
    h.Update(bytes);
    return h.FinalHex();
}

std::string Sha256::OfFile(const std::string& path, uint64_t* sizeOut) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    Sha256 h;
    std::string buffer(1 << 16, '\0');
    uint64_t total = 0;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        h.Update(buffer.data(), n);
        total += n;
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // fread returns 0 for an error as well as at the end, so a partial hash is dropped here and
    // sizeOut stays untouched.
    if (failed) return {};
    if (sizeOut) *sizeOut = total;
    return h.FinalHex();
}

bool Sha256::IsHexDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        // Upper case is refused, which matches what ToHex writes.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string ToHex(std::span<const unsigned char> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

}  // namespace Packages
