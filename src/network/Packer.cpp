/*
 * Builds frames of a little-endian body length followed by the body, and takes them back off the
 * front of a receive buffer. The length excludes the head. TryUnpack doesn't resize the buffer, so
 * the caller must lower its own byte count by head plus body after each frame.
 */
#include "network/Packer.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace Network {

std::int32_t Packer::ReadLength(const std::uint8_t* head) {
    // Bytes are widened to unsigned before shifting, so a high top byte can't overflow int; 2C 01
    // 00 00 reads as 300.
    const std::uint32_t value = std::uint32_t(head[0]) | std::uint32_t(head[1]) << 8 |
                                std::uint32_t(head[2]) << 16 | std::uint32_t(head[3]) << 24;
    return static_cast<std::int32_t>(value);
}

void Packer::WriteLength(std::uint8_t* head, std::int32_t length) {
    const auto value = static_cast<std::uint32_t>(length);
    head[0] = std::uint8_t(value);
    head[1] = std::uint8_t(value >> 8);
    head[2] = std::uint8_t(value >> 16);
    head[3] = std::uint8_t(value >> 24);
}

Bytes Packer::Pack(const std::uint8_t* body, std::size_t length) {
    if (length > std::size_t(INT32_MAX) - HEAD_LENGTH) throw std::length_error("Packer: body too large");
    Bytes frame(HEAD_LENGTH + length);
    WriteLength(frame.data(), static_cast<std::int32_t>(length));
    // An empty body may come with a null pointer, which memcpy must not receive.
    if (length > 0) std::memcpy(frame.data() + HEAD_LENGTH, body, length);
    return frame;
}

Bytes Packer::Pack(const Bytes& body) {
    return Pack(body.data(), body.size());
}

std::optional<Bytes> Packer::TryUnpack(Bytes& msgBuffer, std::int32_t msgLength) {
    if (msgLength < HEAD_LENGTH || std::size_t(msgLength) > msgBuffer.size()) return std::nullopt;
    const std::int32_t bodyLength = ReadLength(msgBuffer.data());
    // FF FF FF FF reads as -1; waiting for more bytes could never complete such a frame.
    if (bodyLength < 0)
        throw std::runtime_error("Packer: negative frame length " + std::to_string(bodyLength));
    // Widened so that a length near INT32_MAX cannot overflow the comparison.
    const std::int64_t frameLength = std::int64_t(bodyLength) + HEAD_LENGTH;
    // Incomplete frame: the buffer stays untouched for a later retry.
    if (frameLength > msgLength) return std::nullopt;
    Bytes body(msgBuffer.begin() + HEAD_LENGTH, msgBuffer.begin() + frameLength);
    const std::int64_t rest = msgLength - frameLength;
    if (rest > 0) std::memmove(msgBuffer.data(), msgBuffer.data() + frameLength, std::size_t(rest));
    return body;
}

}  // namespace Network
