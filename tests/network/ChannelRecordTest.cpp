// The bounded record of a channel's last messages.
#include "network/ChannelRecord.h"

#include <gtest/gtest.h>

namespace {

using Network::ChannelRecord;
using Network::ChannelRecordKind;

// CAPACITY + 5 numbered adds push the record past its limit, so snapshot entry i must be message i
// + 5. Two more adds then check the cut of a long text and the reuse of a slot.
TEST(ChannelRecordTest, KeepsTheNewestEntriesInOrderAndCutsLongTexts) {
    ChannelRecord record;
    EXPECT_TRUE(record.Entries().empty());
    const std::size_t total = ChannelRecord::CAPACITY + 5;
    for (std::size_t i = 0; i < total; ++i) {
        const std::string text = std::to_string(i);
        record.Add(i % 2 ? ChannelRecordKind::Response : ChannelRecordKind::Request, "m" + text,
                   i == 2 ? nullptr : &text);  // one without result, long gone
    }
    const auto entries = record.Entries();
    ASSERT_EQ(entries.size(), ChannelRecord::CAPACITY);
    EXPECT_EQ(record.Total(), total);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t n = i + 5;  // the five oldest fell out
        // Sequence numbers start at 1 and go on counting past dropped entries: the oldest one kept
        // is message 5, the sixth add, so its seq is 6.
        EXPECT_EQ(entries[i].seq, n + 1);
        EXPECT_EQ(entries[i].name, "m" + std::to_string(n));
        EXPECT_EQ(entries[i].text, std::to_string(n));
        // Holds for the whole snapshot because message 2, the one added without text, is among the
        // five dropped.
        EXPECT_TRUE(entries[i].hasText);
        EXPECT_EQ(entries[i].kind, n % 2 ? ChannelRecordKind::Response : ChannelRecordKind::Request);
    }

    const std::string longText(1000, 'x');
    record.Add(ChannelRecordKind::Push, "big", &longText);
    record.Add(ChannelRecordKind::Push, "none", nullptr);
    const auto last = record.Entries();
    // The text is cut but the size is not: 1000 characters go in, TEXT_LIMIT are kept and the size
    // still says 1000.
    EXPECT_EQ(last[last.size() - 2].text.size(), ChannelRecord::TEXT_LIMIT);
    EXPECT_EQ(last[last.size() - 2].size, 1000u);
    EXPECT_FALSE(last.back().hasText);
    EXPECT_TRUE(last.back().text.empty()) << "a reused slot keeps no old text";
}

TEST(ChannelRecordTest, OpaqueBodiesShowTheirSizeAndFirstBytesInHex) {
    ChannelRecord record;
    const std::uint8_t small[] = {0x00, 0xAB, 0x7F};
    // The leading zero byte must show as "00" and not end the text, so the length has to come from
    // the size argument.
    record.AddBytes(ChannelRecordKind::Sent, small, sizeof small);
    std::vector<std::uint8_t> large(500, 0x5A);
    record.AddBytes(ChannelRecordKind::Received, large.data(), large.size());
    const auto entries = record.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "00ab7f");
    EXPECT_EQ(entries[0].size, 3u);
    // Two digits stand for one byte, so the limit on the text is reached after TEXT_LIMIT / 2 of
    // the 500 bytes.
    EXPECT_EQ(entries[1].text.size(), ChannelRecord::TEXT_LIMIT);
    std::string expected;  // the first TEXT_LIMIT / 2 bytes, two hex digits each
    for (std::size_t i = 0; i < ChannelRecord::TEXT_LIMIT / 2; ++i)
        expected += "5a";
    EXPECT_EQ(entries[1].text, expected);
    EXPECT_EQ(entries[1].size, 500u);
    EXPECT_STREQ(Network::ChannelRecordKindName(entries[1].kind), "received");
}

}  // namespace
