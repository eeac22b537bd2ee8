/*
 * Turns arbitrary byte chunks into whole message bodies. Feed appends to one buffer and alternates
 * between two states told apart by m_bodyLength: unset means a header is being sought, set means
 * that many body bytes are awaited. Finished bodies queue up for NextBody, and the first fault
 * makes later Feed calls return false at once.
 */
#include "script/debugger/DapFrameReader.h"

#include <charconv>

namespace Script {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool DapFrameReader::Fail(std::string message) {
    if (m_error.empty()) {
        m_error = std::move(message);
    }
    // Bodies queued earlier stay available to NextBody. ParseHeader's views point into this
    // buffer, so it must return straight after a failure.
    m_buffer.clear();
    return false;
}

bool DapFrameReader::ParseHeader(std::string_view header) {
    std::optional<std::size_t> length;
    while (!header.empty()) {
        const std::size_t end = header.find("\r\n");
        const std::string_view line = header.substr(0, end);
        // Feed cuts the header before the blank line, so the last line has no "\r\n"; npos then
        // ends the loop.
        header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return Fail("header line without ':'");
        }
        if (!EqualsIgnoreCase(Trim(line.substr(0, colon)), "Content-Length")) {
            continue;
        }
        if (length) {
            return Fail("repeated Content-Length header");
        }
        const std::string_view value = Trim(line.substr(colon + 1));
        std::size_t parsed = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        // from_chars stops at the first non-digit, so the ptr check rejects "12x", and ec catches
        // a value too large for size_t.
        if (value.empty() || ec != std::errc{} || ptr != value.data() + value.size()) {
            return Fail("Content-Length is not a decimal number");
        }
        if (parsed > MAX_BODY_BYTES) {
            return Fail("Content-Length " + std::to_string(parsed) + " exceeds the limit of " +
                        std::to_string(MAX_BODY_BYTES) + " bytes");
        }
        length = parsed;
    }
    if (!length) {
        return Fail("missing Content-Length header");
    }
    m_bodyLength = length;
    return true;
}

bool DapFrameReader::Feed(std::string_view bytes) {
    if (Failed()) {
        return false;
    }
    m_buffer.append(bytes);
    for (;;) {
        if (!m_bodyLength) {
            const std::size_t end = m_buffer.find("\r\n\r\n");
            if (end == std::string::npos) {
                // Only the part that could still belong to a header counts against the cap.
                if (m_buffer.size() > MAX_HEADER_BYTES + 3) {
                    // The extra 3 allows for a separator split between reads: 1024 header bytes
                    // followed by "\r\n\r" may still become valid.
                    return Fail("header section too long");
                }
                return true;
            }
            if (end > MAX_HEADER_BYTES) {
                return Fail("header section too long");
            }
            if (!ParseHeader(std::string_view(m_buffer).substr(0, end))) {
                return false;
            }
            m_buffer.erase(0, end + 4);
        }
        // A length of 0 passes at once and yields an empty body. Bytes left after a body start the
        // next header, so one chunk can complete several messages.
        if (m_buffer.size() < *m_bodyLength) {
            return true;
        }
        m_bodies.push_back(m_buffer.substr(0, *m_bodyLength));
        m_buffer.erase(0, *m_bodyLength);
        m_bodyLength.reset();
    }
}

std::optional<std::string> DapFrameReader::NextBody() {
    if (m_bodies.empty()) {
        return std::nullopt;
    }
    std::string body = std::move(m_bodies.front());
    m_bodies.pop_front();
    return body;
}

}  // namespace Script
