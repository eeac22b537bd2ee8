#pragma once
// A WebSocket client on loopback for protocol tests: connects on its own thread, collects every
// text message it receives, and lets the test wait for them with a timeout.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "devtool/messages/DevToolJson.h"

namespace DevToolTest {

class WsTestClient {
public:
    // Connects to ws://127.0.0.1:port<target>; throws on a refused handshake.
    WsTestClient(int port, const std::string& target, bool startReading = true);
    ~WsTestClient();

    void Send(const std::string& text);
    void SendJson(const QOV::DevTool::Json& doc) { Send(doc.dump()); }
    // Starts reading (for a client that was made not to read yet).
    void StartReading();
    // The next message, or none after the timeout.
    std::optional<std::string> Next(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::optional<QOV::DevTool::Json> NextJson(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The next message of a given type, skipping others (log lines and such).
    std::optional<QOV::DevTool::Json> NextOfType(int type,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool Closed() const;
    void Close();

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

// Status code of a plain HTTP GET on 127.0.0.1:port; body in *body when given.
int HttpGet(int port, const std::string& target, std::string* body = nullptr,
            const std::string& cookie = std::string(), std::string* setCookie = nullptr);
// Status code of a WebSocket upgrade request to target (101 when accepted), with an Origin
// header when origin is not empty (Host is 127.0.0.1:port).
int UpgradeStatus(int port, const std::string& target, const std::string& origin = std::string());

// Waits until pred() holds, polling; false after the timeout.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace DevToolTest
