#pragma once
// One RC4 keystream state. Encrypting and decrypting are the same XOR with the next keystream
// bytes; the state only moves forward, so one object yields one continuous keystream.
//
// Not thread-safe: one thread at a time, in wire order (the secured client uses it under its lock).
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "network/Bytes.h"

namespace Network {

class RC4KeySizeException : public std::runtime_error {
public:
    explicit RC4KeySizeException(std::int32_t keySize)
        : std::runtime_error("RC4Stream: invalid key size " + std::to_string(keySize)), size(keySize) {}
    std::int32_t size;
};

class RC4Cipher {
public:
    // The key's 8 little-endian bytes.
    explicit RC4Cipher(std::uint64_t key);
    // Key of 1 to 256 bytes; other sizes throw RC4KeySizeException.
    explicit RC4Cipher(const Bytes& key);
    RC4Cipher(const std::uint8_t* key, std::size_t length);

    // dst[dstOffset + k] = keystream ^ src[srcOffset + k]; in-place use allowed. Ranges outside
    // the arrays throw std::out_of_range before any byte is touched.
    void XORKeyStream(Bytes& dst, std::int32_t dstOffset, const Bytes& src, std::int32_t srcOffset,
                      std::int32_t count);
    // Raw form of the same operation (dst may equal src).
    void XORKeyStream(std::uint8_t* dst, const std::uint8_t* src, std::size_t count);

    Bytes Enrypt(const Bytes& msg);
    Bytes Decrypt(const Bytes& msg);
    Bytes& Decrypt(Bytes& msg, std::int32_t offset, std::int32_t length);

private:
    std::array<std::uint32_t, 256> s;
    std::uint8_t i = 0;
    std::uint8_t j = 0;
};

}  // namespace Network
