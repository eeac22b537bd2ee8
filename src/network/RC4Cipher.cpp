/*
 * Implements the RC4 keystream used to encipher and decipher traffic. A constructor mixes the key
 * into the 256-entry table, and every public operation then ends in the raw XORKeyStream, which
 * advances the table and both indices one step per byte. Two peers therefore stay in step only if
 * they process the same number of bytes in the same order, however the calls are split.
 */
#include "network/RC4Cipher.h"

#include <bit>
#include <cstring>

namespace Network {

namespace {

void CheckRange(std::size_t size, std::int32_t offset, std::int32_t count) {
    // The count is compared with what remains after offset, so no sum can overflow: size 10,
    // offset 8, count 3 fails because 3 > 2, while offset 10 with count 0 passes.
    if (offset < 0 || count < 0 || std::size_t(offset) > size ||
        std::size_t(count) > size - std::size_t(offset)) {
        throw std::out_of_range("RC4Cipher: range outside the array");
    }
}

}  // namespace

RC4Cipher::RC4Cipher(std::uint64_t key) {
    std::uint8_t bytes[8];
    for (int k = 0; k < 8; ++k)
        bytes[k] = std::uint8_t(key >> (8 * k));
    *this = RC4Cipher(bytes, sizeof bytes);
}

RC4Cipher::RC4Cipher(const Bytes& key) : RC4Cipher(key.data(), key.size()) {}

RC4Cipher::RC4Cipher(const std::uint8_t* key, std::size_t length) {
    if (length < 1 || length > 256) throw RC4KeySizeException(static_cast<std::int32_t>(length));
    for (std::uint32_t x = 0; x < 256; ++x)
        s[x] = x;
    std::uint32_t jj = 0;
    for (std::uint32_t x = 0; x < 256; ++x) {
        // A short key repeats: with 8 bytes, x = 9 reads key[1].
        jj = (jj + s[x] + key[x % length]) & 0xFF;
        std::swap(s[x], s[jj]);
    }
    i = 0;
    j = 0;
}

void RC4Cipher::XORKeyStream(std::uint8_t* dst, const std::uint8_t* src, std::size_t count) {
    // Plain RC4 with the indices in registers; the keystream is gathered and XORed eight bytes
    // at a time, which lets the loads of one byte overlap the stores of the previous ones.
    std::uint32_t* state = s.data();
    std::uint32_t ii = i;
    std::uint32_t jj = j;
    const auto step = [&]() -> std::uint32_t {
        ii = (ii + 1) & 0xFF;
        const std::uint32_t si = state[ii];
        jj = (jj + si) & 0xFF;
        const std::uint32_t sj = state[jj];
        state[jj] = si;
        state[ii] = sj;
        return state[(si + sj) & 0xFF];
    };
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        std::uint64_t stream = 0;
#pragma GCC unroll 8
        // The first keystream byte takes the low 8 bits, which a little-endian store places at
        // dst[k].
        for (int b = 0; b < 8; ++b)
            stream |= std::uint64_t(step() & 0xFF) << (8 * b);
        std::uint64_t word;
        std::memcpy(&word, src + k, 8);
        static_assert(std::endian::native == std::endian::little,
                      "the keystream word is built little-endian");
        word ^= stream;
        std::memcpy(dst + k, &word, 8);
    }
    // Takes the tail of up to 7 bytes: a count of 19 is two words and three single bytes.
    for (; k < count; ++k)
        dst[k] = static_cast<std::uint8_t>(step() ^ src[k]);
    // Saved so that the next call continues the stream.
    i = static_cast<std::uint8_t>(ii);
    j = static_cast<std::uint8_t>(jj);
}

void RC4Cipher::XORKeyStream(Bytes& dst, std::int32_t dstOffset, const Bytes& src, std::int32_t srcOffset,
                             std::int32_t count) {
    CheckRange(dst.size(), dstOffset, count);
    CheckRange(src.size(), srcOffset, count);
    if (count == 0) return;
    XORKeyStream(dst.data() + dstOffset, src.data() + srcOffset, std::size_t(count));
}

Bytes RC4Cipher::Enrypt(const Bytes& msg) {
    Bytes out(msg.size());
    XORKeyStream(out.data(), msg.data(), msg.size());
    return out;
}

Bytes RC4Cipher::Decrypt(const Bytes& msg) {
    return Enrypt(msg);
}

Bytes& RC4Cipher::Decrypt(Bytes& msg, std::int32_t offset, std::int32_t length) {
    CheckRange(msg.size(), offset, length);
    XORKeyStream(msg.data() + offset, msg.data() + offset, std::size_t(length));
    return msg;
}

}  // namespace Network
