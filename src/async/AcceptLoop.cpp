/*
 * Keeps one accept pending at a time: OnAccept hands over the socket, refuses it or schedules a
 * retry, and then the next accept starts. Each pending operation holds a shared pointer to the
 * loop, so the loop stays alive after its owner lets go. The acceptor is held by reference and
 * must outlive those operations.
 */
#include "async/AcceptLoop.h"

#include <algorithm>

#include <boost/asio/post.hpp>

#include "engine/Log.h"

namespace Async {

namespace net = boost::asio;
using tcp = net::ip::tcp;

std::shared_ptr<AcceptLoop> AcceptLoop::Start(tcp::acceptor& acceptor, Options options, Handler handler) {
    auto loop = std::make_shared<AcceptLoop>(acceptor, std::move(options), std::move(handler));
    net::post(acceptor.get_executor(), [loop] { loop->Accept(); });
    return loop;
}

AcceptLoop::AcceptLoop(tcp::acceptor& acceptor, Options options, Handler handler)
    : m_acceptor(acceptor),
      m_options(std::move(options)),
      m_handler(std::move(handler)),
      m_retry(acceptor.get_executor()),
      m_backoff(m_options.minBackoff),
      m_open(std::make_shared<std::atomic<std::size_t>>(0)) {}

void AcceptLoop::Stop() {
    // Posting keeps m_stopped on the executor, so it needs no lock. Cancelling the timer ends a
    // back-off wait with an error, which skips its Accept. An accept already pending is not
    // cancelled; OnAccept drops its result when it sees the flag.
    net::post(m_acceptor.get_executor(), [self = shared_from_this()] {
        self->m_stopped = true;
        self->m_retry.cancel();
    });
}

void AcceptLoop::Accept() {
    if (m_stopped || !m_acceptor.is_open()) return;
    m_acceptor.async_accept(
        [self = shared_from_this()](const boost::system::error_code& ec, tcp::socket socket) {
            self->OnAccept(ec, std::move(socket));
        });
}

void AcceptLoop::OnAccept(const boost::system::error_code& ec, tcp::socket socket) {
    if (m_stopped || ec == net::error::operation_aborted || !m_acceptor.is_open()) return;
    if (ec == net::error::connection_aborted) {
        Accept();  // the peer gave up during the handshake: nothing to wait for
        return;
    }
    if (ec) {
        // Out of descriptors or memory, or another failure: wait and try again. The pending
        // connection stays in the backlog and is taken once resources are free again.
        ++m_failures;
        if (!m_failing)
            Engine::Debug::LogWarning(m_options.name + ": accept failed (" + ec.message() +
                                      "); retrying with back-off");
        m_failing = true;
        m_retry.expires_after(m_backoff);
        // With the default options the waits run 10, 20, 40 and so on to 640 ms, then stay at
        // 1000; one successful accept resets them to 10.
        m_backoff = std::min(m_backoff * 2, m_options.maxBackoff);
        m_retry.async_wait([self = shared_from_this()](const boost::system::error_code& waitError) {
            if (!waitError) self->Accept();
        });
        return;
    }
    if (m_failing) Engine::Debug::Log(m_options.name + ": accepting again");
    m_failing = false;
    m_backoff = m_options.minBackoff;
    if (m_open->load() >= m_options.maxConnections && !(m_options.makeRoom && m_options.makeRoom())) {
        ++m_rejected;
        boost::system::error_code ignored;
        socket.close(ignored);  // over the cap: refused at once
    } else {
        ++*m_open;
        // A shared_ptr runs its deleter even for a null pointer, so dropping the last copy lowers
        // the count. The deleter holds the counter itself, not the loop, and still works once the
        // loop is gone.
        Slot slot(nullptr, [open = m_open](void*) { --*open; });
        m_handler(std::move(socket), std::move(slot));
    }
    Accept();
}

}  // namespace Async
