/*
 * Plays the editor's side of the debug protocol over a loopback TCP connection. Requests are
 * numbered, framed and sent; received bytes pass through a frame reader and become JSON messages.
 * A wait that meets a message it did not ask for stores it in a backlog that later waits search
 * first, so responses and events may arrive in any order. Connect comes first, then Handshake,
 * then single requests. Nothing is locked, so one thread at a time may use a client.
 */
#include "DapTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "script/debugger/DapProtocol.h"

namespace QovTest {

using nlohmann::json;

bool DapTestClient::Connect(std::uint16_t port) {
    Close();
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_fd < 0) {
        return false;
    }
    // The timeout makes recv return regularly, so Next can check its deadline even when the server
    // stays silent.
    timeval timeout{0, 100000};  // 100 ms
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // State from an earlier connection has to go: a half-read frame would corrupt the new stream,
    // and an old event could satisfy a new wait.
    m_eof = false;
    m_reader = {};
    m_backlog.clear();
    return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// May be called repeatedly, since the descriptor is set to -1 after closing.
void DapTestClient::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = -1;
}

void DapTestClient::SendRaw(const std::string& bytes) {
    std::size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
        // a closed connection into an error return; without it SIGPIPE would end the test process.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// Returns the sequence number, which the matching response carries back as request_seq.
int DapTestClient::Send(const std::string& command, const json& arguments) {
    const int seq = ++m_seq;
    SendRaw(Script::FrameDap(
        json{{"seq", seq}, {"type", "request"}, {"command", command}, {"arguments", arguments}}.dump()));
    return seq;
}

// Bodies already buffered are handed out before the deadline or the connection is checked, so
// messages received just before a close are not lost.
std::optional<json> DapTestClient::Next(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (std::optional<std::string> body = m_reader.NextBody()) {
            // The false argument makes a parse error give a discarded value instead of an
            // exception; such a body is skipped.
            json message = json::parse(*body, nullptr, false);
            if (!message.is_discarded()) {
                return message;
            }
            continue;
        }
        if (m_fd < 0 || m_eof || m_reader.Failed() || std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        // Zero bytes means the peer closed the connection. EAGAIN and EWOULDBLOCK are just the
        // receive timeout and EINTR an interrupted call, so the loop goes on after them.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            m_eof = true;
        }
        if (n > 0) {
            m_reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
    }
}

template <class Match>
std::optional<json> DapTestClient::WaitFor(Match match) {
    for (auto it = m_backlog.begin(); it != m_backlog.end(); ++it) {
        if (match(*it)) {
            // Moved out before the erase, which destroys the element.
            json found = std::move(*it);
            m_backlog.erase(it);
            return found;
        }
    }
    // Fixed once for the whole wait, so a stream of unrelated messages cannot prolong it.
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    while (std::optional<json> message = Next(deadline)) {
        if (match(*message)) {
            return message;
        }
        m_backlog.push_back(std::move(*message));
    }
    return std::nullopt;
}

std::optional<json> DapTestClient::WaitResponse(int seq) {
    return WaitFor([seq](const json& m) {
        return m.value("type", "") == "response" && m.value("request_seq", -1) == seq;
    });
}

std::optional<json> DapTestClient::Request(const std::string& command, const json& arguments) {
    return WaitResponse(Send(command, arguments));
}

// A matched event is used up: waiting for "stopped" twice needs two stops.
std::optional<json> DapTestClient::WaitEvent(const std::string& event) {
    return WaitFor(
        [&](const json& m) { return m.value("type", "") == "event" && m.value("event", "") == event; });
}

// Messages that arrive before the close go to the backlog and can still be waited for afterwards.
// The result is false when the deadline passes first.
bool DapTestClient::WaitClosed() {
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    while (!m_eof && std::chrono::steady_clock::now() < deadline) {
        if (std::optional<json> message = Next(deadline)) {
            m_backlog.push_back(std::move(*message));
        }
    }
    return m_eof;
}

// Breakpoints go in before configurationDone, which ends the setup. Lines {5} become [{"line":
// 5}], and an empty path skips that request. The first step that fails ends the handshake.
bool DapTestClient::Handshake(const std::string& path, const std::vector<int>& lines) {
    // A response that never came counts the same as one reporting failure.
    const auto ok = [](const std::optional<json>& response) {
        return response && response->value("success", false);
    };
    if (!ok(Request("initialize", {{"adapterID", "test"}, {"linesStartAt1", true}}))) {
        return false;
    }
    if (!WaitEvent("initialized")) {
        return false;
    }
    if (!ok(Request("attach"))) {
        return false;
    }
    if (!path.empty()) {
        json breakpoints = json::array();
        for (int line : lines) {
            breakpoints.push_back({{"line", line}});
        }
        if (!ok(Request("setBreakpoints", {{"source", {{"path", path}}}, {"breakpoints", breakpoints}}))) {
            return false;
        }
    }
    return ok(Request("configurationDone"));
}

}  // namespace QovTest
