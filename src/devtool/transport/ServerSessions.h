#pragma once
// The developer tool's server internals: the configuration shared with the public object, and
// the state of one listening run (WebSocketServer::Impl: the io_context, the acceptor, the live
// sessions). The sessions themselves (an HTTP session per accepted connection, a WebSocket
// session after an upgrade) are in ServerSessions.cpp.
// Threads: ServerConfig is guarded by its lock (set from the main thread, read on the server
// thread); everything else of Impl is the server thread's.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "async/AcceptLoop.h"
#include "devtool/transport/AccessToken.h"
#include "devtool/transport/WebSocketServer.h"

namespace QOV::DevTool {

// What the public object sets, read by every run of the server.
struct ServerConfig {
    std::mutex lock;
    std::map<std::string, WebSocketServer::BehaviorFactory> services;
    std::string token;
    std::filesystem::path root;
    std::size_t maxConnections = WebSocketServer::DEFAULT_MAX_CONNECTIONS;
    std::chrono::milliseconds requestTimeout = WebSocketServer::DEFAULT_REQUEST_TIMEOUT;
    std::chrono::milliseconds headerTimeout = WebSocketServer::DEFAULT_HEADER_TIMEOUT;
};

class WsSession;
class HttpSession;

struct WebSocketServer::Impl : std::enable_shared_from_this<WebSocketServer::Impl> {
    boost::asio::io_context ioc{1};
    boost::asio::ip::tcp::acceptor acceptor{ioc};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::shared_ptr<ServerConfig> config;
    std::shared_ptr<Async::AcceptLoop> acceptLoop;
    std::chrono::milliseconds requestTimeout = WebSocketServer::DEFAULT_REQUEST_TIMEOUT;
    std::chrono::milliseconds headerTimeout = WebSocketServer::DEFAULT_HEADER_TIMEOUT;
    int port = 0;
    // Live sessions, touched on the server thread only; HTTP sessions in the order they came.
    std::vector<std::weak_ptr<WsSession>> wsSessions;
    std::vector<std::weak_ptr<HttpSession>> httpSessions;

    void StartAccepting(std::size_t maxConnections);
    // At the connection cap: closes the oldest connection that has not become a WebSocket.
    bool CloseOldestHttpSession();
    void CloseAll();
    std::string CookieName() const { return "qovdt_" + std::to_string(port); }
    bool TokenMatches(const std::string& given) {
        std::string token;
        {
            std::lock_guard lock(config->lock);
            token = config->token;
        }
        return token.empty() || AccessToken::Equals(given, token);
    }
};

}  // namespace QOV::DevTool
