#pragma once
// The developer tool's connection owner: creates the server at "ws://<listen address>:<port>"
// (127.0.0.1 unless the host asks for another address, which is then bound exactly; the next
// port if creation fails), starts it (up to 10 rounds, one port further each time), shows the
// page address in a toast, and passes text to and from the latest browser connection. When the
// latest connection closes, the newest one still open (a page that was there first) takes its
// place and is sent the cached frame, so a client that comes and goes never leaves an open page
// without updates.
//
// Access: each wrap makes a random access token; the page address shown carries it and the
// server refuses the page and the socket without it. The full page address goes to the toast
// and the console only; the log gets it with the token elided (log files are readable by
// others). Port 0 asks the system for a free port.
// Threads: Start, Close and the constructor run on the main thread; SendMessage from any
// thread; the three handler lists are called on the server thread (OnClose also from Close).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devtool/transport/Multicast.h"
#include "devtool/transport/WebSocketProcessor.h"
#include "devtool/transport/WebSocketServer.h"

namespace QOV::DevTool {

class WebSocketWrap {
public:
    static constexpr int MAX_START_ROUNDS = 10;
    static constexpr const char* DEFAULT_LISTEN_ADDRESS = "127.0.0.1";

    // ipaddr is the address shown to the developer; listenAddress the one bound.
    WebSocketWrap(const std::string& ipaddr, int port,
                  const std::string& listenAddress = DEFAULT_LISTEN_ADDRESS);
    ~WebSocketWrap();

    // Starts the server if there is one and it is not listening.
    void Start();
    void TryStartServer();
    void Close();
    void OnRemoteClose() { Close(); }
    // Passes text to the latest connection; dropped when there is none. replaceable marks a
    // frame (a newer frame supersedes one still waiting).
    void SendMessage(const std::string& text, bool replaceable = false);
    bool IsListening() const;
    // "ws://<shown address>:<port>"
    std::string getSocketAddress() const;
    // "http://<shown address>:<port>/?token=<token>": what the developer opens.
    std::string getPageAddress() const;
    // The same with the token replaced by "…" (for logs).
    std::string getElidedPageAddress() const;
    const std::string& accessToken() const { return m_token; }
    int port() const { return m_port; }
    bool HasServer() const { return bool(m_server); }

    Multicast<const std::string&> OnReceiveCallback;
    Multicast<> OnOpened;
    Multicast<> OnClose;

private:
    void ServerInitialization(WebSocketServer& server);
    std::unique_ptr<WebSocketServer> CreateServer();
    void SetPort(int port);
    void OnProcessorClosed(const WebSocketProcessor* closed);

    std::unique_ptr<WebSocketServer> m_server;
    int m_port;
    std::string m_wsstr;
    std::string m_ipaddr;
    std::string m_listenAddress;
    std::string m_token;
    mutable std::mutex m_processorLock;
    std::shared_ptr<WebSocketProcessor> m_processor;
    std::vector<std::weak_ptr<WebSocketProcessor>> m_connections;  // in the order they came
};

}  // namespace QOV::DevTool
