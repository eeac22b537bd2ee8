/*
 * Keeps a channel's latest messages in a fixed ring of reused entries. Add and AddBytes take a
 * slot from Next and fill it; Entries copies the ring out in order of age.
 */
#include "network/ChannelRecord.h"

#include <algorithm>

#include "engine/Time.h"

namespace Network {

const char* ChannelRecordKindName(ChannelRecordKind kind) {
    switch (kind) {
        case ChannelRecordKind::Request:
            return "request";
        case ChannelRecordKind::Response:
            return "response";
        case ChannelRecordKind::Push:
            return "push";
        case ChannelRecordKind::Sent:
            return "sent";
        case ChannelRecordKind::Received:
            return "received";
    }
    return "?";
}

ChannelRecordEntry& ChannelRecord::Next(ChannelRecordKind kind) {
    // The slot still holds its previous message, so callers must overwrite name, text, size and
    // hasText.
    ChannelRecordEntry& entry = m_ring[m_next];
    m_next = (m_next + 1) % CAPACITY;
    m_count = std::min(m_count + 1, CAPACITY);
    entry.kind = kind;
    entry.time = Engine::Time::time();
    entry.seq = ++m_seq;
    return entry;
}

void ChannelRecord::Add(ChannelRecordKind kind, std::string_view name, const std::string* text) {
    ChannelRecordEntry& entry = Next(kind);
    entry.name.assign(name.substr(0, TEXT_LIMIT));
    entry.hasText = text != nullptr;
    entry.size = text ? text->size() : 0;
    if (text)
        entry.text.assign(*text, 0, TEXT_LIMIT);
    else
        entry.text.clear();
}

void ChannelRecord::AddBytes(ChannelRecordKind kind, const std::uint8_t* bytes, std::size_t length) {
    static constexpr char kHex[] = "0123456789abcdef";
    ChannelRecordEntry& entry = Next(kind);
    entry.name.clear();
    entry.hasText = true;
    entry.size = length;
    entry.text.clear();
    // Each byte becomes two hex digits, so 256 characters show at most 128 bytes; `size` keeps the
    // full length.
    const std::size_t shown = std::min(length, TEXT_LIMIT / 2);
    for (std::size_t i = 0; i < shown; ++i) {
        entry.text.push_back(kHex[bytes[i] >> 4]);
        entry.text.push_back(kHex[bytes[i] & 0xF]);
    }
}

std::vector<ChannelRecordEntry> ChannelRecord::Entries() const {
    std::vector<ChannelRecordEntry> out;
    out.reserve(m_count);
    // With 3 entries and `m_next` at 5, the oldest is at (5 + 32 - 3) % 32 = 2. Adding CAPACITY
    // first keeps the unsigned subtraction from wrapping.
    const std::size_t first = (m_next + CAPACITY - m_count) % CAPACITY;
    for (std::size_t i = 0; i < m_count; ++i)
        out.push_back(m_ring[(first + i) % CAPACITY]);
    return out;
}

void ChannelRecord::Clear() {
    // `m_seq` is left alone, so numbering and Total continue across a clear.
    m_next = 0;
    m_count = 0;
}

}  // namespace Network
