#pragma once
// The developer tool's server: one port serving the browser page over HTTP and WebSocket
// services at fixed paths, on a thread of its own (Boost.Beast).
//
// Set-up: WebSocketServer server("ws://127.0.0.1:5566"); AddWebSocketService("/", factory);
// SetAccessToken(token); SetDocumentRoot(folder); Start(). Stop() closes every connection and
// joins the thread; the server can be started again.
// Access: when a token is set, a WebSocket upgrade and a page request must carry it as the
// query parameter "token" (page assets may instead carry the cookie the page response sets);
// anything else is answered 403. An upgrade that carries an Origin header must come from the
// page itself (Origin "http://" + the Host asked for); any other origin is answered 403.
// Limits: the server binds exactly the address of its URL. At most maxConnections are open at
// once; when they are, a new connection closes the oldest one that is not a WebSocket (a
// request still arriving, or a page connection kept alive between requests), and is closed at
// once only when every one is a WebSocket. A request's headers must arrive within
// headerTimeout (idle connections between requests included), the rest of the request and the
// upgrade's handshake within requestTimeout; otherwise the connection is dropped. Accept failures (descriptor
// exhaustion included) are retried (Async::AcceptLoop). Errors: the constructor throws WebSocketServerError
// for an address it cannot serve; Start() throws std::runtime_error when the port cannot be bound ("... is
// not a local IP address" when the address is not one of the host's). Threads: connection notifications run
// on the server thread. WebSocketConnection::Send may be called from any thread; while a frame is being
// written, a newer replaceable message replaces the replaceable one waiting behind it, other messages are all
// kept in order.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace QOV::DevTool {

class WebSocketServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a connection handler can do with its connection.
class WebSocketConnection {
public:
    virtual ~WebSocketConnection() = default;
    // Queues a text message. A replaceable message supersedes a replaceable one still waiting.
    virtual void Send(std::string text, bool replaceable) = 0;
    virtual void Close() = 0;
};

// Per-connection handler, made by the service's factory for each accepted browser connection.
class WebSocketBehavior {
public:
    virtual ~WebSocketBehavior() = default;
    virtual void OnOpen() {}
    virtual void OnClose(int code, const std::string& reason) { (void)code, (void)reason; }
    virtual void OnMessage(const std::string& text) { (void)text; }
    virtual void OnError(const std::string& message, const std::exception_ptr& failure) {
        (void)message, (void)failure;
    }

    void AttachConnection(const std::shared_ptr<WebSocketConnection>& connection);

protected:
    // Sends through the connection; false when it is gone.
    bool SendToConnection(std::string text, bool replaceable);
    void CloseConnection();

private:
    std::mutex m_connectionLock;
    std::weak_ptr<WebSocketConnection> m_connection;
};

class WebSocketServer {
public:
    using BehaviorFactory = std::function<std::shared_ptr<WebSocketBehavior>()>;

    // Bounds of one connection: received messages larger than this are refused, and a peer that
    // lets more than MAX_QUEUED_* pile up in its send queue is disconnected as unresponsive.
    static constexpr size_t MAX_MESSAGE_BYTES = 1 << 20;
    static constexpr size_t MAX_QUEUED_MESSAGES = 4096;
    static constexpr size_t MAX_QUEUED_BYTES = 64u << 20;
    static constexpr size_t DEFAULT_MAX_CONNECTIONS = 64;
    static constexpr std::chrono::milliseconds DEFAULT_REQUEST_TIMEOUT{10000};
    static constexpr std::chrono::milliseconds DEFAULT_HEADER_TIMEOUT{2000};

    explicit WebSocketServer(const std::string& url);
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    void AddWebSocketService(const std::string& path, BehaviorFactory factory);
    bool RemoveWebSocketService(const std::string& path);
    void SetAccessToken(std::string token);
    // Takes effect at the next Start().
    void SetLimits(size_t maxConnections, std::chrono::milliseconds requestTimeout,
                   std::chrono::milliseconds headerTimeout = DEFAULT_HEADER_TIMEOUT);
    // Folder of the browser page; the page's style libraries are served from its node_modules.
    void SetDocumentRoot(std::filesystem::path root);

    void Start();
    void Stop();
    bool IsListening() const { return m_listening.load(); }
    // The port listened on (the one picked by the system when 0 was asked), else the asked one.
    int Port() const { return m_port.load(); }
    const std::string& Address() const { return m_address; }

    struct Impl;

private:
    std::string m_address;
    std::atomic<int> m_port{0};
    std::atomic<bool> m_listening{false};
    std::shared_ptr<Impl> m_impl;
    std::thread m_thread;
    std::mutex m_startLock;
};

}  // namespace QOV::DevTool
