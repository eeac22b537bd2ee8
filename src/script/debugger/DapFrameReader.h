#pragma once
// DapFrameReader: cuts a byte stream into Debug Adapter Protocol message bodies.
//
// Each message is a header section of "Name: value\r\n" lines ended by an empty line, with
// exactly one "Content-Length" header (decimal digits only), followed by that many body
// bytes. Other headers are ignored. Feed() takes whatever the socket delivered (any split)
// and returns the bodies completed so far; NextBody() hands them out in order.
//
// Bad input: a header section longer than MAX_HEADER_BYTES, a line without ':', a missing,
// repeated or non-numeric Content-Length, or a body longer than MAX_BODY_BYTES puts the
// reader in the failed state with Error() describing the first fault; it accepts nothing
// more (the caller closes that client). The body is not parsed here.
// Threads: one reader per connection, used by one thread.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace Script {

class DapFrameReader {
public:
    static constexpr std::size_t MAX_HEADER_BYTES = 1024;
    static constexpr std::size_t MAX_BODY_BYTES = std::size_t{1024} * 1024;

    // Appends bytes; returns false once the stream is malformed (then see Error()).
    bool Feed(std::string_view bytes);
    // The oldest complete body not yet taken, if any.
    std::optional<std::string> NextBody();
    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }

private:
    bool ParseHeader(std::string_view header);
    bool Fail(std::string message);

    std::string m_buffer;                     // bytes not yet consumed
    std::optional<std::size_t> m_bodyLength;  // set once the current header is parsed
    std::deque<std::string> m_bodies;         // complete bodies not yet taken
    std::string m_error;
};

}  // namespace Script
