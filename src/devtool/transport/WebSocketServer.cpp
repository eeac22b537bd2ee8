#include "devtool/transport/WebSocketServer.h"

#include <algorithm>
#include <charconv>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include "devtool/transport/ServerSessions.h"
#include "engine/UnhandledException.h"

namespace QOV::DevTool {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// ---- WebSocketBehavior ------------------------------------------------------------------

void WebSocketBehavior::AttachConnection(const std::shared_ptr<WebSocketConnection>& connection) {
    std::lock_guard lock(m_connectionLock);
    m_connection = connection;
}

bool WebSocketBehavior::SendToConnection(std::string text, bool replaceable) {
    std::shared_ptr<WebSocketConnection> c;
    {
        std::lock_guard lock(m_connectionLock);
        c = m_connection.lock();
    }
    if (!c) return false;
    c->Send(std::move(text), replaceable);
    return true;
}

void WebSocketBehavior::CloseConnection() {
    std::shared_ptr<WebSocketConnection> c;
    {
        std::lock_guard lock(m_connectionLock);
        c = m_connection.lock();
    }
    if (c) c->Close();
}

// ---- WebSocketServer ------------------------------------------------------------------------

namespace {
std::shared_ptr<ServerConfig> ConfigOf(const std::shared_ptr<WebSocketServer::Impl>& impl) {
    return impl->config;
}
}  // namespace

WebSocketServer::WebSocketServer(const std::string& url) {
    const std::string scheme = "ws://";
    if (url.rfind(scheme, 0) != 0) throw WebSocketServerError("not a ws:// address: " + url);
    std::string rest = url.substr(scheme.size());
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    size_t colon = rest.rfind(':');
    if (colon == std::string::npos) throw WebSocketServerError("no port in address: " + url);
    std::string host = rest.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string portText = rest.substr(colon + 1);
    int port = -1;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 0 || port > 65535)
        throw WebSocketServerError("invalid port in address: " + url);
    boost::system::error_code aec;
    net::ip::make_address(host, aec);
    if (aec) throw WebSocketServerError("invalid host in address: " + url);
    m_address = host;
    m_port = port;
    m_impl = std::make_shared<Impl>();
    m_impl->config = std::make_shared<ServerConfig>();
}

WebSocketServer::~WebSocketServer() {
    Stop();
}

void WebSocketServer::AddWebSocketService(const std::string& path, BehaviorFactory factory) {
    auto config = ConfigOf(m_impl);
    std::lock_guard lock(config->lock);
    config->services[path] = std::move(factory);
}

bool WebSocketServer::RemoveWebSocketService(const std::string& path) {
    auto config = ConfigOf(m_impl);
    std::lock_guard lock(config->lock);
    return config->services.erase(path) > 0;
}

void WebSocketServer::SetAccessToken(std::string token) {
    auto config = ConfigOf(m_impl);
    std::lock_guard lock(config->lock);
    config->token = std::move(token);
}

void WebSocketServer::SetLimits(std::size_t maxConnections, std::chrono::milliseconds requestTimeout,
                                std::chrono::milliseconds headerTimeout) {
    auto config = ConfigOf(m_impl);
    std::lock_guard lock(config->lock);
    config->maxConnections = std::max<std::size_t>(1, maxConnections);
    config->requestTimeout = requestTimeout;
    config->headerTimeout = std::min(headerTimeout, requestTimeout);
}

void WebSocketServer::SetDocumentRoot(std::filesystem::path root) {
    auto config = ConfigOf(m_impl);
    std::lock_guard lock(config->lock);
    config->root = std::move(root);
}

void WebSocketServer::Start() {
    std::lock_guard lock(m_startLock);
    if (m_listening) return;
    if (m_thread.joinable()) m_thread.join();
    auto impl = std::make_shared<Impl>();
    impl->config = m_impl->config;

    boost::system::error_code ec;
    tcp::endpoint endpoint(net::ip::make_address(m_address), static_cast<unsigned short>(m_port.load()));
    impl->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) impl->acceptor.bind(endpoint, ec);
    if (ec == boost::system::errc::address_not_available)
        throw std::runtime_error(m_address + " is not a local IP address");
    if (!ec) impl->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error(ec.message() + " (" + m_address + ":" + std::to_string(m_port.load()) + ")");

    impl->port = impl->acceptor.local_endpoint().port();
    m_port = impl->port;
    std::size_t maxConnections = 0;
    {
        std::lock_guard configLock(impl->config->lock);
        maxConnections = impl->config->maxConnections;
        impl->requestTimeout = impl->config->requestTimeout;
        impl->headerTimeout = impl->config->headerTimeout;
    }
    impl->work.emplace(impl->ioc.get_executor());
    impl->StartAccepting(maxConnections);
    m_impl = impl;
    m_listening = true;
    m_thread = std::thread([impl] { Engine::RunReportingUnhandled([&] { impl->ioc.run(); }); });
}

void WebSocketServer::Stop() {
    std::lock_guard lock(m_startLock);
    if (!m_listening) {
        if (m_thread.joinable()) m_thread.join();
        return;
    }
    m_listening = false;
    auto impl = m_impl;
    net::post(impl->ioc, [impl] { impl->CloseAll(); });
    if (m_thread.joinable()) m_thread.join();
    // Handlers still queued hold sessions; running them out frees everything.
    impl->ioc.restart();
    impl->ioc.poll();
    auto fresh = std::make_shared<Impl>();
    fresh->config = impl->config;
    m_impl = fresh;
}

}  // namespace QOV::DevTool
