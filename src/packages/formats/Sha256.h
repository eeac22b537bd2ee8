#pragma once
// Incremental SHA-256 (OpenSSL) and hex helpers used by every format and by the downloader,
// which hashes bytes as they are written.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Packages {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void Update(const void* data, size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    std::string FinalHex();  // lower-case hex; the object starts over afterwards
    void Reset();

    static std::string OfBytes(std::string_view bytes);
    // Empty when the file cannot be read.
    static std::string OfFile(const std::string& path, uint64_t* sizeOut = nullptr);
    static bool IsHexDigest(std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

std::string ToHex(std::span<const unsigned char> bytes);

}  // namespace Packages
