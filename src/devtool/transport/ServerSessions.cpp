// Sections: WebSocket sessions (WsSession) · HTTP sessions (HttpSession: page files, the
// token and origin checks, the upgrade) · accepting and closing (Impl).
#include "devtool/transport/ServerSessions.h"

#include <algorithm>
#include <deque>

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "devtool/transport/HttpRequestHelpers.h"
#include "devtool/transport/PageFiles.h"
#include "engine/Log.h"

namespace QOV::DevTool {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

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
        m_closed = true;
        beast::error_code ec;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        m_stream.socket().close(ec);
    }
    // Whether it may be closed to make room: still HTTP, not closed yet.
    bool Closable() const { return !m_closed && !m_upgraded; }

private:
    void DoRead() {
        m_parser.emplace();
        m_parser->header_limit(std::uint32_t{16} * 1024);
        m_parser->body_limit(std::uint64_t{16} * 1024);
        // Headers that have not arrived within the short limit, or a request (or upgrade) that
        // has not arrived whole within the long one, drop the connection, so idle, half-open or
        // trickling peers cannot hold connections open.
        m_stream.expires_after(m_impl->headerTimeout);
        http::async_read_header(
            m_stream, m_buffer, *m_parser, [self = shared_from_this()](beast::error_code ec, size_t) {
                if (ec) {
                    self->HardClose();
                    return;
                }
                self->m_stream.expires_after(self->m_impl->requestTimeout);
                http::async_read(self->m_stream, self->m_buffer, *self->m_parser,
                                 [self](beast::error_code readEc, size_t) { self->OnRead(readEc); });
            });
    }

    void OnRead(beast::error_code ec) {
        if (ec) {
            HardClose();
            return;
        }
        http::request<http::string_body> req = m_parser->release();
        HttpRequest::Target target =
            HttpRequest::ParseTarget(std::string_view(req.target().data(), req.target().size()));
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
                !HttpRequest::OriginAllowed(std::string(req[http::field::origin]),
                                            std::string(req[http::field::host])))
                return Respond(Plain(req, http::status::forbidden, "origin not allowed\n"), true);
            m_stream.expires_never();
            m_upgraded = true;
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
            auto cookie = HttpRequest::CookieValue(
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
        auto file = PageFiles::MapPagePath(root, target.path);
        std::optional<std::string> body = file ? PageFiles::ReadSmallFile(*file) : std::nullopt;
        if (!body) return Respond(Plain(req, http::status::not_found, "not found\n"), !req.keep_alive());

        http::response<http::string_body> res{http::status::ok, req.version()};
        res.set(http::field::server, "QOVDevTool");
        res.set(http::field::content_type, PageFiles::MimeType(file->extension().string()));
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
    bool m_closed = false;           // server thread only
    bool m_upgraded = false;         // server thread only
};

void WebSocketServer::Impl::StartAccepting(std::size_t maxConnections) {
    std::weak_ptr<Impl> weak = weak_from_this();
    acceptLoop = Async::AcceptLoop::Start(
        acceptor,
        {.maxConnections = maxConnections,
         .name = "DevTool",
         .makeRoom =
             [weak] {
                 auto self = weak.lock();
                 return self && self->CloseOldestHttpSession();
             }},
        [weak](tcp::socket socket, Async::AcceptLoop::Slot slot) {
            auto self = weak.lock();
            if (!self) return;
            std::erase_if(self->httpSessions, [](auto& w) { return w.expired(); });
            std::erase_if(self->wsSessions, [](auto& w) { return w.expired(); });
            std::make_shared<HttpSession>(std::move(socket), self, std::move(slot))->Run();
        });
}

bool WebSocketServer::Impl::CloseOldestHttpSession() {
    for (auto& w : httpSessions) {
        auto session = w.lock();
        if (session && session->Closable()) {
            session->HardClose();
            return true;
        }
    }
    return false;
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

}  // namespace QOV::DevTool
