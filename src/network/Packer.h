#pragma once
// Length-prefixed framing: a frame is a signed 32-bit little-endian body length, then the body.
//
// Stateless. Pack builds a frame; TryUnpack cuts the first whole frame off the front of a
// reassembly buffer and moves what follows it to the front. A negative announced length throws
// std::runtime_error: the caller treats that as a broken stream.
#include <cstdint>
#include <optional>

#include "network/Bytes.h"

namespace Network {

class Packer {
public:
    static constexpr std::int16_t HEAD_LENGTH = 4;
    static constexpr std::int32_t MSG_MAX_SIZE = 0x8000;

    static Bytes Pack(const Bytes& body);
    static Bytes Pack(const std::uint8_t* body, std::size_t length);

    // The body of the first frame in msgBuffer[0, msgLength), or nothing when it is not whole yet.
    // On success the bytes behind the frame move to the front; the caller lowers its count by
    // HEAD_LENGTH + body size. msgLength must not exceed the buffer's size.
    static std::optional<Bytes> TryUnpack(Bytes& msgBuffer, std::int32_t msgLength);

    static std::int32_t ReadLength(const std::uint8_t* head);
    static void WriteLength(std::uint8_t* head, std::int32_t length);
};

}  // namespace Network
