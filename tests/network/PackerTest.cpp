/*
 * Checks the framing of messages: a four-byte little-endian length, then the body. TryUnpack takes
 * one frame from the front of a buffer and moves the rest forward, while the caller keeps the
 * count of valid bytes and reduces it by 4 plus the body size.
 */
#include <gtest/gtest.h>

#include "network/Packer.h"

using Network::Bytes;
using Network::Packer;

TEST(PackerTest, PackPrefixesLittleEndianLength) {
    EXPECT_EQ(Packer::Pack(Bytes{}), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(Packer::Pack(Bytes{1, 2, 3, 4, 5}), (Bytes{5, 0, 0, 0, 1, 2, 3, 4, 5}));
    const Bytes big(0x1234, 7);
    const Bytes frame = Packer::Pack(big);
    ASSERT_EQ(frame.size(), big.size() + 4);
    EXPECT_EQ(frame[0], 0x34);
    EXPECT_EQ(frame[1], 0x12);
    EXPECT_EQ(frame[2], 0);
    EXPECT_EQ(frame[3], 0);
}

TEST(PackerTest, IncompleteFrameLeavesBufferUntouched) {
    Bytes buffer(Packer::MSG_MAX_SIZE, 0xEE);
    // A body of 10 needs 14 bytes, so the 13 offered below are one short.
    Packer::WriteLength(buffer.data(), 10);
    for (int k = 4; k < 13; ++k)
        buffer[k] = std::uint8_t(k);
    const Bytes before = buffer;
    EXPECT_FALSE(Packer::TryUnpack(buffer, 13).has_value());
    EXPECT_EQ(buffer, before);
    // Fewer bytes than the prefix itself.
    EXPECT_FALSE(Packer::TryUnpack(buffer, 3).has_value());
    EXPECT_EQ(buffer, before);
}

TEST(PackerTest, TwoFramesAndPartOfThird) {
    Bytes stream;
    for (const Bytes& body : {Bytes{'a', 'b', 'c'}, Bytes{}, Bytes{'x', 'y'}}) {
        const Bytes frame = Packer::Pack(body);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // The stream is 7 + 4 + 6 bytes; dropping the last leaves 16, with the third frame lacking its
    // 'y'.
    stream.resize(stream.size() - 1);  // third frame cut short
    Bytes buffer(Packer::MSG_MAX_SIZE, 0);
    std::copy(stream.begin(), stream.end(), buffer.begin());
    auto length = static_cast<std::int32_t>(stream.size());

    auto first = Packer::TryUnpack(buffer, length);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, (Bytes{'a', 'b', 'c'}));
    length -= 4 + 3;
    EXPECT_EQ(Packer::ReadLength(buffer.data()), 0);  // rest moved to the front

    auto second = Packer::TryUnpack(buffer, length);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->empty());
    length -= 4;

    EXPECT_FALSE(Packer::TryUnpack(buffer, length).has_value());
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(buffer[4], 'x');
}

TEST(PackerTest, NegativeOrHugeLengths) {
    Bytes buffer(64, 0);
    struct Case {
        std::int32_t announced;
        bool throws;
    };
    // -4 plus the prefix gives 0, so checking only the total would miss it. INT32_MAX - 3 is the
    // smallest length whose total no longer fits in 32 bits; it must count as incomplete instead
    // of wrapping to a negative number.
    for (const Case& c : {Case{-1, true}, Case{INT32_MIN, true}, Case{-4, true}, Case{INT32_MAX, false},
                          Case{INT32_MAX - 3, false}}) {
        Packer::WriteLength(buffer.data(), c.announced);
        if (c.throws) {
            EXPECT_THROW(Packer::TryUnpack(buffer, 64), std::runtime_error) << c.announced;
        } else {
            EXPECT_FALSE(Packer::TryUnpack(buffer, 64).has_value()) << c.announced;
        }
    }
}
