#pragma once
// A small Debug Adapter Protocol client for the debugger tests: a blocking loopback socket
// with a receive timeout, so a test that waits for a message that never comes fails instead
// of hanging. Messages that arrive while waiting for another are kept for later waits.
// Threads: one thread at a time uses a client.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "script/debugger/DapFrameReader.h"

namespace QovTest {

class DapTestClient {
public:
    static constexpr std::chrono::seconds WAIT{10};

    DapTestClient() = default;
    ~DapTestClient() { Close(); }
    DapTestClient(const DapTestClient&) = delete;
    DapTestClient& operator=(const DapTestClient&) = delete;

    bool Connect(std::uint16_t port);
    void Close();
    void SendRaw(const std::string& bytes);
    int Send(const std::string& command, const nlohmann::json& arguments = nlohmann::json::object());
    // The response to the request seq, or nullopt after WAIT.
    std::optional<nlohmann::json> WaitResponse(int seq);
    // Sends and waits for the response.
    std::optional<nlohmann::json> Request(const std::string& command,
                                          const nlohmann::json& arguments = nlohmann::json::object());
    std::optional<nlohmann::json> WaitEvent(const std::string& event);
    // True once the server closed the connection (within WAIT).
    bool WaitClosed();

    // initialize, attach, setBreakpoints for each (path, lines), configurationDone.
    bool Handshake(const std::string& path = {}, const std::vector<int>& lines = {});

private:
    std::optional<nlohmann::json> Next(std::chrono::steady_clock::time_point deadline);
    template <class Match>
    std::optional<nlohmann::json> WaitFor(Match match);

    int m_fd = -1;
    int m_seq = 0;
    bool m_eof = false;
    Script::DapFrameReader m_reader;
    std::deque<nlohmann::json> m_backlog;
};

}  // namespace QovTest
