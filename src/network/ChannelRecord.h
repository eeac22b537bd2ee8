#pragma once
// ChannelRecord: the last messages of one channel, for the developer tool's channel page.
//
//   channel.Record().Entries();   // oldest first, at most CAPACITY
//
// The main channel records each request it sends and each envelope it dispatches (a response
// when a one-answer handler took it, a push otherwise); the battle channel records the size
// and first bytes of each body sent and received. Texts are cut to TEXT_LIMIT bytes. The ring's
// strings keep their capacity, so a steady channel records without allocating. The heartbeat
// answered on the receive worker is not recorded. Main thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Network {

enum class ChannelRecordKind { Request, Response, Push, Sent, Received };

const char* ChannelRecordKindName(ChannelRecordKind kind);

struct ChannelRecordEntry {
    ChannelRecordKind kind = ChannelRecordKind::Request;
    std::string name;       // envelope "msg" (main channel); empty for opaque bodies
    std::string text;       // envelope result, or the body's first bytes in hex; cut to TEXT_LIMIT
    std::size_t size = 0;   // full length of the result or body, in bytes
    bool hasText = false;   // false for an envelope without result
    double time = 0;        // game time (seconds) when recorded
    std::uint64_t seq = 0;  // 1, 2, ... over the channel's life
};

class ChannelRecord {
public:
    static constexpr std::size_t CAPACITY = 32;
    static constexpr std::size_t TEXT_LIMIT = 256;

    void Add(ChannelRecordKind kind, std::string_view name, const std::string* text);
    void AddBytes(ChannelRecordKind kind, const std::uint8_t* bytes, std::size_t length);
    std::vector<ChannelRecordEntry> Entries() const;
    std::uint64_t Total() const { return m_seq; }
    void Clear();

private:
    ChannelRecordEntry& Next(ChannelRecordKind kind);

    std::array<ChannelRecordEntry, CAPACITY> m_ring;
    std::size_t m_next = 0;
    std::size_t m_count = 0;
    std::uint64_t m_seq = 0;
};

}  // namespace Network
