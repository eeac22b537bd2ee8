/*
 * Checks the RC4 stream cipher against published keystreams and against itself. A cipher object
 * holds a running state: every byte processed, by either enciphering or deciphering, uses up one
 * keystream byte, so two objects agree only if they have the same key and have consumed the same
 * number of bytes. The tests build on this by comparing split calls with whole ones, and by
 * letting one object fall a byte behind. Key sizes and buffer ranges are checked at their limits.
 */
#include <gtest/gtest.h>

#include "network/RC4Cipher.h"

using Network::Bytes;
using Network::RC4Cipher;
using Network::RC4KeySizeException;

namespace {

// Turns two hex digits into one byte. Writing the condition as k + 1 < size avoids unsigned
// underflow on an empty string and drops an odd last digit.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
        out.push_back(std::uint8_t(std::stoi(hex.substr(k, 2), nullptr, 16)));
    return out;
}

}  // namespace

// Keystream vectors of RFC 6229 (the keystream is the cipher text of zero bytes).
TEST(RC4CipherTest, Rfc6229Vectors) {
    struct Vector {
        const char* key;
        std::size_t offset;
        const char* stream;
    };
    const Vector vectors[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {"0102030405", 496, "42b7d0cdd918a8a33dd51781c81f4041"},
        {"0102030405", 512, "6459844432a7da923cfb3eb4980661f6"},
        {"0102030405060708", 0, "97ab8a1bf0afb96132f2f67258da15a8"},
        {"0102030405060708", 16, "8263efdb45c4a18684ef87e6b19e5b09"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
        {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
        {"0102030405060708090a0b0c0d0e0f10", 1024, "bdf0324e6083dcc6d3cedd3ca8c53c16"},
        {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    };
    for (const Vector& v : vectors) {
        RC4Cipher cipher(FromHex(v.key));
        Bytes skip(v.offset, 0);
        // Processes offset bytes only to advance the state, so the next 16 zero bytes yield the
        // keystream from that position. At offset 0 the call consumes nothing.
        cipher.Decrypt(skip, 0, std::int32_t(skip.size()));
        EXPECT_EQ(cipher.Enrypt(Bytes(16, 0)), FromHex(v.stream)) << v.key << " @" << v.offset;
    }
}

TEST(RC4CipherTest, SixtyFourBitKeyUsesLittleEndianBytes) {
    // The lowest byte, 01, comes first, which gives the key bytes 01 to 08 in order.
    RC4Cipher fromInt(0x0807060504030201ull);
    RC4Cipher fromBytes(FromHex("0102030405060708"));
    const Bytes zeros(64, 0);
    EXPECT_EQ(fromInt.Enrypt(zeros), fromBytes.Enrypt(zeros));
}

TEST(RC4CipherTest, StreamContinuesAcrossCallsAndRoundTrips) {
    const Bytes plain{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    RC4Cipher whole(42u);
    const Bytes once = whole.Enrypt(plain);
    RC4Cipher split(42u);
    Bytes pieces = plain;
    split.XORKeyStream(pieces, 0, pieces, 0, 3);
    // Goes on at byte 3 with the state left by the first call; 3 + 7 covers the ten bytes.
    split.XORKeyStream(pieces, 3, pieces, 3, 7);
    EXPECT_EQ(pieces, once);
    EXPECT_NE(once, plain);

    // Calls of every length from 1 to 17 (across the eight-byte fast path) continue one stream.
    Bytes data(4096);
    for (std::size_t k = 0; k < data.size(); ++k)
        data[k] = std::uint8_t(k * 31);
    RC4Cipher oneCall(99u);
    const Bytes expected = oneCall.Enrypt(data);
    RC4Cipher chunked(99u);
    Bytes got = data;
    // pos must advance by the old size before size moves on, as the comma order ensures. Lengths 1
    // to 17 take 153 bytes a cycle, and the last call is cut to the 13 bytes that remain.
    for (std::int32_t pos = 0, size = 1; pos < std::int32_t(got.size()); pos += size, size = size % 17 + 1) {
        const std::int32_t n = std::min(size, std::int32_t(got.size()) - pos);
        chunked.XORKeyStream(got, pos, got, pos, n);
    }
    EXPECT_EQ(got, expected);

    // Deciphering with a second state only works when both consumed the same bytes before.
    RC4Cipher in(42u);
    EXPECT_EQ(in.Decrypt(once), plain);
    RC4Cipher behind(42u);
    // Uses up one keystream byte, so everything after it is deciphered one position off.
    behind.Enrypt(Bytes{0});
    EXPECT_NE(behind.Decrypt(once), plain);
}

TEST(RC4CipherTest, EnryptLeavesInputAndZeroCountDoesNothing) {
    RC4Cipher a(7u);
    RC4Cipher b(7u);
    const Bytes msg{1, 2, 3};
    const Bytes copy = msg;
    a.Enrypt(msg);
    EXPECT_EQ(msg, copy);
    Bytes empty;
    b.XORKeyStream(empty, 0, empty, 0, 0);
    EXPECT_EQ(b.Enrypt(msg), RC4Cipher(7u).Enrypt(msg));  // zero-count call took no keystream
}

TEST(RC4CipherTest, RejectsBadKeySizesAndRanges) {
    // The sizes just outside the accepted range of 1 to 256; both ends of that range are tried
    // below.
    for (std::size_t size : {std::size_t(0), std::size_t(257)}) {
        try {
            RC4Cipher cipher{Bytes(size, 1)};
            FAIL() << "accepted a key of " << size;
        } catch (const RC4KeySizeException& e) {
            EXPECT_EQ(e.size, std::int32_t(size));
            EXPECT_EQ(std::string(e.what()), "RC4Stream: invalid key size " + std::to_string(size));
        }
    }
    EXPECT_NO_THROW(RC4Cipher(Bytes(256, 1)));
    EXPECT_NO_THROW(RC4Cipher(Bytes(1, 1)));
    RC4Cipher cipher(1u);
    Bytes small(4, 0);
    // Each call breaks one bound: offset 2 plus 3 bytes passes the size of 4, then an offset is
    // negative, then 1 + 4 passes the end.
    EXPECT_THROW(cipher.XORKeyStream(small, 2, small, 0, 3), std::out_of_range);
    EXPECT_THROW(cipher.XORKeyStream(small, 0, small, -1, 1), std::out_of_range);
    EXPECT_THROW(cipher.Decrypt(small, 1, 4), std::out_of_range);
}
