#include "devtool/transport/WebSocketWrap.h"

#include "devtool/DevToolUISetttings.h"
#include "devtool/transport/AccessToken.h"

namespace QOV::DevTool {

WebSocketWrap::WebSocketWrap(const std::string& ipaddr, int port, const std::string& listenAddress)
    : m_port(port),
      m_ipaddr(ipaddr),
      m_listenAddress(listenAddress),
      m_token(DevToolUISetttings::accessToken()) {
    if (m_token.size() < 16) {
        if (!m_token.empty())
            DevToolUISetttings::LogError("DevTool: access token too short; using a random one");
        m_token = AccessToken::Generate();
    }
    SetPort(port);
    try {
        m_server = CreateServer();
    } catch (const WebSocketServerError&) {
        SetPort(m_port + 1);
        m_server = CreateServer();  // a second failure goes to the caller
    }
    ServerInitialization(*m_server);
}

WebSocketWrap::~WebSocketWrap() {
    if (m_server) m_server->Stop();
}

void WebSocketWrap::SetPort(int port) {
    m_port = port;
    const bool v6 = m_listenAddress.find(':') != std::string::npos;
    m_wsstr = "ws://" + (v6 ? "[" + m_listenAddress + "]" : m_listenAddress) + ":" + std::to_string(port);
}

std::unique_ptr<WebSocketServer> WebSocketWrap::CreateServer() {
    auto server = std::make_unique<WebSocketServer>(m_wsstr);
    DevToolUISetttings::Log("DevTool: " + m_wsstr);
    return server;
}

void WebSocketWrap::ServerInitialization(WebSocketServer& server) {
    server.RemoveWebSocketService("/");
    server.AddWebSocketService("/", [this] {
        auto processor = std::make_shared<WebSocketProcessor>();
        processor->OnReceiveCallback = [this](const std::string& text) { OnReceiveCallback(text); };
        std::weak_ptr<WebSocketProcessor> weak = processor;
        processor->OnClosed = [this, weak] {
            OnClose();
            OnProcessorClosed(weak.lock().get());
        };
        processor->OnSocketOpened = [this] { OnOpened(); };
        std::lock_guard lock(m_processorLock);
        std::erase_if(m_connections, [](const auto& w) { return w.expired(); });
        m_connections.push_back(processor);
        m_processor = processor;
        return processor;
    });
    server.SetAccessToken(m_token);
    server.SetDocumentRoot(DevToolUISetttings::pageFolder());
}

// The latest connection went away: messages go to the newest connection still open (a page
// that was open before some other client came and left), which gets the cached frame again so
// it shows the present state. Without one they collect on the closed object.
void WebSocketWrap::OnProcessorClosed(const WebSocketProcessor* closed) {
    // The connections' own locks are taken with m_processorLock released: a connection's open
    // sequence holds its lock while it sends through this wrap (which takes m_processorLock).
    std::vector<std::shared_ptr<WebSocketProcessor>> newestFirst;
    {
        std::lock_guard lock(m_processorLock);
        if (!closed || m_processor.get() != closed) return;
        for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it)
            if (auto candidate = it->lock(); candidate && candidate.get() != closed)
                newestFirst.push_back(std::move(candidate));
    }
    for (auto& candidate : newestFirst) {
        if (!candidate->IsOpen()) continue;
        {
            std::lock_guard lock(m_processorLock);
            if (m_processor.get() != closed) return;  // a newer connection came meanwhile
            m_processor = candidate;
        }
        OnOpened();
        return;
    }
}

void WebSocketWrap::Start() {
    if (m_server && !m_server->IsListening()) TryStartServer();
}

void WebSocketWrap::TryStartServer() {
    for (int round = 0; round < MAX_START_ROUNDS && m_server; ++round) {
        try {
            m_server->Start();
            m_port = m_server->Port();
            DevToolUISetttings::ShowToast("QOVDevTool WebSocket", getPageAddress());
            // The token gives full access: the console and the toast get it, the log does not.
            DevToolUISetttings::Console("DevTool page: " + getPageAddress());
            DevToolUISetttings::Log("DevTool page: " + getElidedPageAddress());
            return;
        } catch (const std::exception& e) {
            std::string message = e.what();
            SetPort(m_port + 1);
            DevToolUISetttings::Log("DevTool: " + m_wsstr + " " + message);
            if (message.find("is not a local IP address") != std::string::npos) break;
        }
        try {
            auto next = std::make_unique<WebSocketServer>(m_wsstr);
            ServerInitialization(*next);
            m_server = std::move(next);
        } catch (const std::exception& e) {
            DevToolUISetttings::Log(std::string("Create WS: ") + e.what());
            break;
        }
    }
    if (m_server && !m_server->IsListening()) {
        DevToolUISetttings::LogError("DevTool: could not start the server; giving up");
        m_server.reset();
    }
}

void WebSocketWrap::Close() {
    OnClose();
    if (m_server && m_server->IsListening()) {
        DevToolUISetttings::Log("Socket close server");
        m_server->Stop();
    }
}

void WebSocketWrap::SendMessage(const std::string& text, bool replaceable) {
    if (text.empty()) return;
    std::shared_ptr<WebSocketProcessor> processor;
    {
        std::lock_guard lock(m_processorLock);
        processor = m_processor;
    }
    if (processor) processor->SendMessage(text, replaceable);
}

bool WebSocketWrap::IsListening() const {
    return m_server && m_server->IsListening();
}

std::string WebSocketWrap::getSocketAddress() const {
    return "ws://" + m_ipaddr + ":" + std::to_string(m_port);
}

std::string WebSocketWrap::getPageAddress() const {
    return "http://" + m_ipaddr + ":" + std::to_string(m_port) + "/?token=" + m_token;
}

std::string WebSocketWrap::getElidedPageAddress() const {
    return "http://" + m_ipaddr + ":" + std::to_string(m_port) + "/?token=…";
}

}  // namespace QOV::DevTool
