#include "devtool/transport/WebSocketServer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "async/AcceptLoop.h"
#include "devtool/transport/AccessToken.h"
#include "engine/Log.h"

namespace QOV::DevTool {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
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

// ---- Shared configuration ------------------------------------------------------------------

namespace {

struct Config {
    std::mutex lock;
    std::map<std::string, WebSocketServer::BehaviorFactory> services;
    std::string token;
    std::filesystem::path root;
    std::size_t maxConnections = WebSocketServer::DEFAULT_MAX_CONNECTIONS;
    std::chrono::milliseconds requestTimeout = WebSocketServer::DEFAULT_REQUEST_TIMEOUT;
};

struct Target {
    std::string path;
    std::map<std::string, std::string> query;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += char(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

Target ParseTarget(std::string_view target) {
    Target t;
    size_t q = target.find('?');
    t.path = PercentDecode(target.substr(0, q));
    if (q == std::string_view::npos) return t;
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        size_t eq = pair.find('=');
        std::string key = PercentDecode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1));
        t.query.emplace(std::move(key), std::move(value));
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
    return t;
}

std::optional<std::string> CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        size_t semi = header.find(';');
        std::string_view part = header.substr(0, semi);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        size_t eq = part.find('=');
        if (eq != std::string_view::npos && part.substr(0, eq) == name)
            return std::string(part.substr(eq + 1));
        if (semi == std::string_view::npos) break;
        header = header.substr(semi + 1);
    }
    return std::nullopt;
}

// The page's own origin is "http://" + the Host it was asked for (the browser fills both in
// from the same address), where that host is an address or "localhost": a name that some other
// site could point at this machine (DNS rebinding) is not the page's. Compared without case.
bool OriginAllowed(const std::string& origin, const std::string& host) {
    if (host.empty()) return false;
    std::string name = host;
    if (name.front() == '[') {
        name = name.substr(1, name.find(']') == std::string::npos ? 0 : name.find(']') - 1);
    } else if (auto colon = name.rfind(':'); colon != std::string::npos) {
        name = name.substr(0, colon);
    }
    beast::error_code ec;
    net::ip::make_address(name, ec);
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ec && lower != "localhost") return false;
    const std::string own = "http://" + host;
    return origin.size() == own.size() &&
           std::equal(origin.begin(), origin.end(), own.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

const char* MimeType(const std::string& ext) {
    static const std::map<std::string, const char*> types = {{".html", "text/html; charset=utf-8"},
                                                             {".js", "text/javascript; charset=utf-8"},
                                                             {".mjs", "text/javascript; charset=utf-8"},
                                                             {".css", "text/css; charset=utf-8"},
                                                             {".map", "application/json"},
                                                             {".svg", "image/svg+xml"},
                                                             {".png", "image/png"},
                                                             {".ico", "image/x-icon"},
                                                             {".woff", "font/woff"},
                                                             {".woff2", "font/woff2"},
                                                             {".ttf", "font/ttf"},
                                                             {".eot", "application/vnd.ms-fontobject"},
                                                             {".otf", "font/otf"}};
    auto it = types.find(ext);
    return it == types.end() ? nullptr : it->second;
}

// Maps a request path to a file of the page, or nothing. Only plain segments are accepted, so a
// request can never leave the page's folder; the style libraries come from node_modules.
std::optional<std::filesystem::path> MapPagePath(const std::filesystem::path& root, const std::string& path) {
    if (path == "/" || path == "/index.html") return root / "index.html";
    if (path.empty() || path[0] != '/') return std::nullopt;
    std::vector<std::string> segments;
    std::string_view rest(path);
    rest.remove_prefix(1);
    while (true) {
        size_t slash = rest.find('/');
        std::string seg(rest.substr(0, slash));
        if (seg.empty() || seg[0] == '.') return std::nullopt;
        for (char c : seg)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
                return std::nullopt;
        segments.push_back(seg);
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    std::filesystem::path out;
    size_t first = 0;
    if (segments.size() >= 3 && segments[0] == "vendor" && segments[1] == "bootstrap") {
        out = root / "node_modules" / "bootstrap" / "dist";
        first = 2;
    } else if (segments.size() >= 3 && segments[0] == "vendor" && segments[1] == "font-awesome") {
        out = root / "node_modules" / "font-awesome";
        first = 2;
    } else if (segments[0] == "node_modules" || segments[0] == "vendor") {
        return std::nullopt;
    } else {
        out = root;
    }
    for (size_t i = first; i < segments.size(); ++i)
        out /= segments[i];
    if (!MimeType(out.extension().string())) return std::nullopt;
    return out;
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    auto size = std::filesystem::file_size(file, ec);
    if (ec || size > (16u << 20)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

}  // namespace

// ---- Server internals ------------------------------------------------------------------------

class WsSession;
class HttpSession;

struct WebSocketServer::Impl : std::enable_shared_from_this<WebSocketServer::Impl> {
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    std::shared_ptr<Config> config;
    std::shared_ptr<Async::AcceptLoop> acceptLoop;
    std::chrono::milliseconds requestTimeout = WebSocketServer::DEFAULT_REQUEST_TIMEOUT;
    int port = 0;
    // Live sessions, touched on the server thread only.
    std::vector<std::weak_ptr<WsSession>> wsSessions;
    std::vector<std::weak_ptr<HttpSession>> httpSessions;

    void StartAccepting(std::size_t maxConnections);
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

class WsSession : public WebSocketConnection, public std::enable_shared_from_this<WsSession> {
public:
    WsSession(tcp::socket socket, std::shared_ptr<WebSocketServer::Impl> impl,
              WebSocketServer::BehaviorFactory factory, Async::AcceptLoop::Slot slot)
        : m_ws(std::move(socket)),
          m_impl(std::move(impl)),
          m_factory(std::move(factory)),
          m_slot(std::move(slot)) {}

    void Accept(const http::request<http::string_body>& req) {
        // The upgrade must complete within the request limit, like any request.
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
        timeouts.handshake_timeout = m_impl->requestTimeout;
        m_ws.set_option(timeouts);
        m_ws.read_message_max(WebSocketServer::MAX_MESSAGE_BYTES);
        m_ws.async_accept(req, [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
    }

    void Send(std::string text, bool replaceable) override {
        bool overflow = false;
        {
            std::lock_guard lock(m_sendLock);
            if (m_closed) return;
            if (replaceable) {
                auto it =
                    std::find_if(m_queue.begin(), m_queue.end(), [](const Out& o) { return o.replaceable; });
                if (it != m_queue.end()) {
                    m_queuedBytes -= it->text.size();
                    m_queue.erase(it);
                }
            }
            m_queuedBytes += text.size();
            m_queue.push_back(Out{std::move(text), replaceable});
            overflow = m_queue.size() > WebSocketServer::MAX_QUEUED_MESSAGES ||
                       m_queuedBytes > WebSocketServer::MAX_QUEUED_BYTES;
            if (!overflow && !m_writing) {
                m_writing = true;
                net::post(m_ws.get_executor(), [self = shared_from_this()] { self->DoWrite(); });
            }
        }
        if (overflow) {
            Engine::Debug::LogWarning("DevTool: browser is not reading; closing its connection");
            Close();
        }
    }

    void Close() override {
        net::post(m_ws.get_executor(), [self = shared_from_this()] { self->HardClose(); });
    }

    void HardClose() {
        {
            std::lock_guard lock(m_sendLock);
            m_closed = true;
            m_queue.clear();
        }
        beast::error_code ec;
        beast::get_lowest_layer(m_ws).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(m_ws).socket().close(ec);
    }

private:
    struct Out {
        std::string text;
        bool replaceable;
    };

    void OnAccept(beast::error_code ec) {
        if (ec) return;
        m_behavior = m_factory ? m_factory() : nullptr;
        if (!m_behavior) {
            HardClose();
            return;
        }
        m_impl->wsSessions.push_back(weak_from_this());
        m_behavior->AttachConnection(shared_from_this());
        try {
            m_behavior->OnOpen();
        } catch (...) {
            m_behavior->OnError("open handler failed", std::current_exception());
        }
        DoRead();
    }

    void DoRead() {
        m_ws.async_read(m_buffer,
                        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec) {
            Finish(ec);
            return;
        }
        if (m_ws.got_text()) {
            std::string text = beast::buffers_to_string(m_buffer.data());
            m_buffer.consume(m_buffer.size());
            try {
                m_behavior->OnMessage(text);
            } catch (...) {
                m_behavior->OnError("message handler failed", std::current_exception());
            }
        } else {
            m_buffer.consume(m_buffer.size());
        }
        DoRead();
    }

    void Finish(beast::error_code ec) {
        {
            std::lock_guard lock(m_sendLock);
            m_closed = true;
            m_queue.clear();
        }
        int code = 1006;
        std::string reason;
        if (ec == websocket::error::closed) {
            code = m_ws.reason().code;
            reason = std::string(m_ws.reason().reason.c_str());
        } else if (ec != net::error::operation_aborted) {
            m_behavior->OnError(ec.message(), nullptr);
        }
        m_behavior->OnClose(code, reason);
    }

    void DoWrite() {
        {
            std::lock_guard lock(m_sendLock);
            if (m_queue.empty() || m_closed) {
                m_writing = false;
                return;
            }
            m_inFlight = std::move(m_queue.front().text);
            m_queuedBytes -= m_inFlight.size();
            m_queue.pop_front();
        }
        m_ws.text(true);
        m_ws.async_write(net::buffer(m_inFlight), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) {
                std::lock_guard lock(self->m_sendLock);
                self->m_writing = false;
                self->m_queue.clear();
                return;
            }
            self->DoWrite();
        });
    }

    websocket::stream<beast::tcp_stream> m_ws;
    beast::flat_buffer m_buffer;
    std::shared_ptr<WebSocketServer::Impl> m_impl;
    WebSocketServer::BehaviorFactory m_factory;
    Async::AcceptLoop::Slot m_slot;  // counts this connection against the cap while it lives
    std::shared_ptr<WebSocketBehavior> m_behavior;

    std::mutex m_sendLock;  // guards the queue below (Send runs on any thread)
    std::deque<Out> m_queue;
    size_t m_queuedBytes = 0;
    bool m_writing = false;
    bool m_closed = false;
    std::string m_inFlight;  // server thread only
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, std::shared_ptr<WebSocketServer::Impl> impl, Async::AcceptLoop::Slot slot)
        : m_stream(std::move(socket)), m_impl(std::move(impl)), m_slot(std::move(slot)) {}

    void Run() {
        m_impl->httpSessions.push_back(weak_from_this());
        DoRead();
    }

    void HardClose() {
        beast::error_code ec;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        m_stream.socket().close(ec);
    }

private:
    void DoRead() {
        m_parser.emplace();
        m_parser->header_limit(std::uint32_t{16} * 1024);
        m_parser->body_limit(std::uint64_t{16} * 1024);
        // A request (or upgrade) that has not arrived whole within the limit is dropped, so idle
        // or trickling peers cannot hold connections open.
        m_stream.expires_after(m_impl->requestTimeout);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec) {
            HardClose();
            return;
        }
        http::request<http::string_body> req = m_parser->release();
        Target target = ParseTarget(std::string_view(req.target().data(), req.target().size()));
        auto tokenIt = target.query.find("token");
        std::string queryToken = tokenIt == target.query.end() ? std::string() : tokenIt->second;

        if (websocket::is_upgrade(req)) {
            WebSocketServer::BehaviorFactory factory;
            {
                std::lock_guard lock(m_impl->config->lock);
                auto it = m_impl->config->services.find(target.path);
                if (it != m_impl->config->services.end()) factory = it->second;
            }
            if (!factory)
                return Respond(Plain(req, http::status::not_found, "no service at this path\n"), true);
            if (!m_impl->TokenMatches(queryToken))
                return Respond(Plain(req, http::status::forbidden, "access token missing or wrong\n"), true);
            // Browsers send the page's origin; a page of another site that learnt the token must
            // not drive the tool. Non-browser clients send none.
            if (req.find(http::field::origin) != req.end() &&
                !OriginAllowed(std::string(req[http::field::origin]), std::string(req[http::field::host])))
                return Respond(Plain(req, http::status::forbidden, "origin not allowed\n"), true);
            m_stream.expires_never();
            std::make_shared<WsSession>(m_stream.release_socket(), m_impl, std::move(factory),
                                        std::move(m_slot))
                ->Accept(req);
            return;
        }

        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return Respond(Plain(req, http::status::method_not_allowed, "method not allowed\n"), true);

        bool isPage = target.path == "/" || target.path == "/index.html";
        bool allowed = m_impl->TokenMatches(queryToken);
        if (!allowed && !isPage) {
            auto cookie = CookieValue(
                std::string_view(req[http::field::cookie].data(), req[http::field::cookie].size()),
                m_impl->CookieName());
            allowed = cookie && m_impl->TokenMatches(*cookie);
        }
        if (!allowed)
            return Respond(
                Plain(req, http::status::forbidden,
                      "Forbidden: open the page address that the game shows; it carries the access token.\n"),
                !req.keep_alive());

        std::filesystem::path root;
        {
            std::lock_guard lock(m_impl->config->lock);
            root = m_impl->config->root;
        }
        auto file = MapPagePath(root, target.path);
        std::optional<std::string> body = file ? ReadSmallFile(*file) : std::nullopt;
        if (!body) return Respond(Plain(req, http::status::not_found, "not found\n"), !req.keep_alive());

        http::response<http::string_body> res{http::status::ok, req.version()};
        res.set(http::field::server, "QOVDevTool");
        res.set(http::field::content_type, MimeType(file->extension().string()));
        res.set(http::field::cache_control, "no-store");
        if (isPage && !queryToken.empty())
            res.set(http::field::set_cookie,
                    m_impl->CookieName() + "=" + queryToken + "; Path=/; SameSite=Strict; HttpOnly");
        res.keep_alive(req.keep_alive());
        if (req.method() == http::verb::head) {
            res.content_length(body->size());
        } else {
            res.body() = std::move(*body);
            res.prepare_payload();
        }
        Respond(std::move(res), !req.keep_alive());
    }

    static http::response<http::string_body> Plain(const http::request<http::string_body>& req,
                                                   http::status status, const std::string& text) {
        http::response<http::string_body> res{status, req.version()};
        res.set(http::field::server, "QOVDevTool");
        res.set(http::field::content_type, "text/plain; charset=utf-8");
        res.keep_alive(false);
        res.body() = text;
        res.prepare_payload();
        return res;
    }

    void Respond(http::response<http::string_body> res, bool close) {
        auto sp = std::make_shared<http::response<http::string_body>>(std::move(res));
        http::async_write(m_stream, *sp,
                          [self = shared_from_this(), sp, close](beast::error_code ec, size_t) {
                              if (ec || close) {
                                  self->HardClose();
                                  return;
                              }
                              self->DoRead();
                          });
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::shared_ptr<WebSocketServer::Impl> m_impl;
    Async::AcceptLoop::Slot m_slot;  // handed on to the WebSocket session on upgrade
};

void WebSocketServer::Impl::StartAccepting(std::size_t maxConnections) {
    std::weak_ptr<Impl> weak = weak_from_this();
    acceptLoop = Async::AcceptLoop::Start(
        acceptor, {.maxConnections = maxConnections, .name = "DevTool"},
        [weak](tcp::socket socket, Async::AcceptLoop::Slot slot) {
            auto self = weak.lock();
            if (!self) return;
            std::erase_if(self->httpSessions, [](auto& w) { return w.expired(); });
            std::erase_if(self->wsSessions, [](auto& w) { return w.expired(); });
            std::make_shared<HttpSession>(std::move(socket), self, std::move(slot))->Run();
        });
}

void WebSocketServer::Impl::CloseAll() {
    beast::error_code ec;
    if (acceptLoop) acceptLoop->Stop();
    acceptor.close(ec);
    for (auto& w : wsSessions)
        if (auto s = w.lock()) s->HardClose();
    for (auto& w : httpSessions)
        if (auto s = w.lock()) s->HardClose();
    work.reset();
}

// ---- WebSocketServer ------------------------------------------------------------------------

namespace {
std::shared_ptr<Config> ConfigOf(const std::shared_ptr<WebSocketServer::Impl>& impl) {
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
    beast::error_code aec;
    net::ip::make_address(host, aec);
    if (aec) throw WebSocketServerError("invalid host in address: " + url);
    m_address = host;
    m_port = port;
    m_impl = std::make_shared<Impl>();
    m_impl->config = std::make_shared<Config>();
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

void WebSocketServer::SetLimits(std::size_t maxConnections, std::chrono::milliseconds requestTimeout) {
    auto config = ConfigOf(m_impl);
    std::lock_guard lock(config->lock);
    config->maxConnections = std::max<std::size_t>(1, maxConnections);
    config->requestTimeout = requestTimeout;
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

    beast::error_code ec;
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
