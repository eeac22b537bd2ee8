/*
 * Drives a WebSocket connection on loopback for tests and makes single blocking HTTP requests.
 * After a blocking connect and handshake, one background thread runs the io context; sends, reads
 * and closing are posted to it, so socket and write queue need no lock. Received texts cross back
 * to the test through a queue guarded by a mutex and condition variable, where the Next functions
 * wait.
 */
#include "WsTestClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace DevToolTest {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using QOV::DevTool::Json;

// Handlers capture a shared_ptr to this, so it outlives any operation still pending. The lock
// guards only received and closed.
struct WsTestClient::Impl : std::enable_shared_from_this<WsTestClient::Impl> {
    net::io_context ioc;
    websocket::stream<beast::tcp_stream> ws{ioc};
    beast::flat_buffer buffer;
    std::thread thread;
    // Keeps run() from returning while nothing is pending, as before StartReading.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    mutable std::mutex lock;
    std::condition_variable cv;
    std::deque<std::string> received;
    bool closed = false;
    std::deque<std::string> outgoing;
    bool writing = false;

    // Keeps one read pending by starting the next from the handler. Any read error ends the chain
    // and sets closed, so closed stays false while nothing reads.
    void Read() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) {
                std::lock_guard l(self->lock);
                self->closed = true;
                self->cv.notify_all();
                return;
            }
            {
                std::lock_guard l(self->lock);
                self->received.push_back(beast::buffers_to_string(self->buffer.data()));
                self->cv.notify_all();
            }
            // Without this the next message would be appended to the previous one.
            self->buffer.consume(self->buffer.size());
            self->Read();
        });
    }
    // Sends the queue one text at a time, since a stream allows only one pending async_write.
    void Write() {
        if (outgoing.empty()) {
            writing = false;
            return;
        }
        writing = true;
        ws.text(true);
        ws.async_write(net::buffer(outgoing.front()),
                       [self = shared_from_this()](beast::error_code ec, size_t) {
                           // The write refers to the front string's memory, so it is removed only
                           // on completion; push_back on a deque leaves it in place meanwhile.
                           self->outgoing.pop_front();
                           if (ec) return;
                           self->Write();
                       });
    }
};

WsTestClient::WsTestClient(int port, const std::string& target, bool startReading)
    : m_impl(std::make_shared<Impl>()) {
    tcp::endpoint ep(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    // Connect and handshake block here before the thread exists, so a throw leaves nothing to
    // join.
    beast::get_lowest_layer(m_impl->ws).connect(ep);
    m_impl->ws.handshake("127.0.0.1:" + std::to_string(port), target);
    m_impl->work.emplace(m_impl->ioc.get_executor());
    m_impl->thread = std::thread([impl = m_impl] { impl->ioc.run(); });
    if (startReading) StartReading();
}

WsTestClient::~WsTestClient() {
    // Closing the socket ends the pending operations; the thread then runs out of work.
    Close();
    net::post(m_impl->ioc, [impl = m_impl] { impl->work.reset(); });
    if (m_impl->thread.joinable()) m_impl->thread.join();
    // Pending handlers hold the Impl: close the socket and let them finish with an error, so
    // the Impl (which owns the io context) is not kept alive by its own queue.
    beast::error_code ec;
    beast::get_lowest_layer(m_impl->ws).socket().close(ec);
    // A context whose run() has returned must be restarted, or the next run() would return at once
    // without handling anything.
    m_impl->ioc.restart();
    m_impl->ioc.run();
}

// Call once, and only if the constructor was given startReading = false: a second call would
// overlap two reads.
void WsTestClient::StartReading() {
    net::post(m_impl->ioc, [impl = m_impl] { impl->Read(); });
}

void WsTestClient::Send(const std::string& text) {
    net::post(m_impl->ioc, [impl = m_impl, text] {
        impl->outgoing.push_back(text);
        if (!impl->writing) impl->Write();
    });
}

std::optional<std::string> WsTestClient::Next(std::chrono::milliseconds timeout) {
    std::unique_lock l(m_impl->lock);
    // Messages that arrived before the closure are still handed out; a zero timeout just polls the
    // queue.
    if (!m_impl->cv.wait_for(l, timeout, [&] { return !m_impl->received.empty() || m_impl->closed; }))
        return std::nullopt;
    if (m_impl->received.empty()) return std::nullopt;
    std::string out = std::move(m_impl->received.front());
    m_impl->received.pop_front();
    return out;
}

std::optional<Json> WsTestClient::NextJson(std::chrono::milliseconds timeout) {
    auto text = Next(timeout);
    if (!text) return std::nullopt;
    return Json::parse(*text);
}

std::optional<Json> WsTestClient::NextOfType(int type, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // All skipped messages share one deadline: with 5000 ms, a wrong type after 1200 ms leaves
        // 3800. Skipped messages are lost to later calls, and a remainder under 1 ms truncates to
        // 0 and ends the wait.
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto doc = NextJson(left);
        if (!doc) return std::nullopt;
        if ((*doc)["type"] == type) return doc;
    }
}

bool WsTestClient::Closed() const {
    std::lock_guard l(m_impl->lock);
    return m_impl->closed;
}

// Returns before the socket is closed. No close frame is sent; a pending read fails and sets
// closed.
void WsTestClient::Close() {
    net::post(m_impl->ioc, [impl = m_impl] {
        beast::error_code ec;
        beast::get_lowest_layer(impl->ws).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(impl->ws).socket().close(ec);
    });
}

namespace {
http::response<http::string_body> Request(int port, http::request<http::empty_body> req) {
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    beast::error_code ec;
    http::read(stream, buffer, res, ec);
    stream.socket().close(ec);
    return res;
}
}  // namespace

int HttpGet(int port, const std::string& target, std::string* body, const std::string& cookie,
            std::string* setCookie) {
    http::request<http::empty_body> req{http::verb::get, target, 11};
    if (!cookie.empty()) req.set(http::field::cookie, cookie);
    auto res = Request(port, std::move(req));
    if (body) *body = res.body();
    // A response without the header yields an empty string.
    if (setCookie) *setCookie = std::string(res[http::field::set_cookie]);
    return int(res.result_int());
}

// Writes the handshake as a plain request, so a refusal comes back as a status instead of an
// exception. A 101 has no body, so the read ends after its header.
int UpgradeStatus(int port, const std::string& target, const std::string& origin) {
    http::request<http::empty_body> req{http::verb::get, target, 11};
    if (!origin.empty()) req.set(http::field::origin, origin);
    req.set(http::field::connection, "Upgrade");
    req.set(http::field::upgrade, "websocket");
    req.set(http::field::sec_websocket_version, "13");
    req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    return int(Request(port, std::move(req)).result_int());
}

}  // namespace DevToolTest
