#pragma once
// AcceptLoop: the one accept loop of every TCP server in the tree (the developer tool's server,
// the reference content and game servers). It keeps a listening acceptor accepting for as long
// as it is open, whatever happens to single accepts, and bounds how many connections are open.
//
// Set-up: with an open, listening acceptor,
//   auto loop = Async::AcceptLoop::Start(acceptor, {.maxConnections = 64, .name = "DevTool"},
//       [](tcp::socket socket, Async::AcceptLoop::Slot slot) { /* keep slot with the session */ });
// The handler owns the socket; the slot counts the connection as open until the last copy of it
// is dropped (keep it with the session, drop it when the connection closes). Stop() (or
// closing the acceptor) ends the loop; its pending wait is cancelled.
//
// Errors: descriptor or memory exhaustion (EMFILE, ENFILE, ENOBUFS, ENOMEM) and any other accept
// failure are logged once per episode and retried after a back-off that doubles from
// `minBackoff` to `maxBackoff`, so the loop neither dies nor spins; an aborted handshake
// (ECONNABORTED) is retried at once. A connection past `maxConnections` is accepted and closed at
// once, so the peer learns at once and the backlog does not fill with it, unless `makeRoom`
// (when set) closes a connection of its choice to admit the new one (it returns true then; the
// count drops once that connection's slot is released, so it may pass the cap briefly).
// Threads: everything runs on the acceptor's executor (one thread); OpenCount() and the slots
// may be read and dropped on any thread.
// Tests: tests/tools exhaust a server's descriptors in a child process with a lowered limit.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace Async {

class AcceptLoop : public std::enable_shared_from_this<AcceptLoop> {
public:
    using Slot = std::shared_ptr<void>;
    using Handler = std::function<void(boost::asio::ip::tcp::socket socket, Slot slot)>;

    struct Options {
        std::size_t maxConnections = 256;
        std::chrono::milliseconds minBackoff{10};
        std::chrono::milliseconds maxBackoff{1000};
        std::string name = "server";     // in log lines
        std::function<bool()> makeRoom;  // at the cap, on the executor: true when it closed one
    };

    static std::shared_ptr<AcceptLoop> Start(boost::asio::ip::tcp::acceptor& acceptor, Options options,
                                             Handler handler);
    AcceptLoop(boost::asio::ip::tcp::acceptor& acceptor, Options options, Handler handler);

    // Ends the loop (on the acceptor's executor); the acceptor itself is left to its owner.
    void Stop();
    std::size_t OpenCount() const { return m_open->load(); }
    // Connections closed at once because the cap was reached, and accept failures retried.
    std::size_t Rejected() const { return m_rejected.load(); }
    std::size_t Failures() const { return m_failures.load(); }

private:
    void Accept();
    void OnAccept(const boost::system::error_code& ec, boost::asio::ip::tcp::socket socket);

    boost::asio::ip::tcp::acceptor& m_acceptor;
    Options m_options;
    Handler m_handler;
    boost::asio::steady_timer m_retry;
    std::chrono::milliseconds m_backoff;
    bool m_stopped = false;  // executor only
    bool m_failing = false;  // executor only: an episode of failures has been logged
    std::shared_ptr<std::atomic<std::size_t>> m_open;  // outlives the loop: slots point at it
    std::atomic<std::size_t> m_rejected{0};
    std::atomic<std::size_t> m_failures{0};
};

}  // namespace Async
