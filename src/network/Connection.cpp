/*
 * Runs a TCP connection over Boost.Asio: it resolves the host, connects under a time limit, reads
 * in a loop and writes queued packets in order, reporting through the owner's callbacks. Each
 * connect makes an Attempt, and the shared Core holds the current one. A completion whose attempt
 * is no longer current ends quietly, apart from a connect that timed out. Callbacks run under
 * `gate` and may call methods that lock `mutex`, so `gate` must never be taken while `mutex` is
 * held.
 */
#include "network/Connection.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <mutex>
#include <regex>
#include <typeinfo>

#include "network/NetPlatform.h"
#include "network/Packer.h"
#include "network/SocketService.h"

namespace Network {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// One connect attempt and the socket it made. Kept alive by every pending operation on it.
struct Attempt {
    explicit Attempt(asio::io_context& io) : socket(io) {}
    tcp::socket socket;
    // Once set, the time limit leaves the socket alone.
    bool completed = false;  // connect finished (either way); guarded by Core::mutex
    // Tells OnConnect to report a time-out even though the attempt is no longer current by then.
    bool timedOut = false;   // the time limit closed it
    bool connected = false;  // connected and no send or receive has failed since
    // Bytes waiting to be written, in SendPacket order; the front is being written while
    // `writing` is set and must stay in place until its completion runs.
    std::deque<Bytes> writes;
    std::size_t queuedBytes = 0;  // bytes in `writes`, the one being written included
    bool writing = false;
};

const char* FamilyName(Connection::ADDRESSFAM family) {
    return family == Connection::ADDRESSFAM::IPv6 ? "IPv6" : "IPv4";
}

}  // namespace

// The part that outlives the Connection: pending operations hold it by shared_ptr, so a late
// completion still finds valid locks and a valid buffer.
struct Connection::Core : std::enable_shared_from_this<Connection::Core> {
    explicit Core(Connection* connection) : owner(connection), buffer(Packer::MSG_MAX_SIZE) {}

    // Guards everything below it except `buffer`, which belongs to the one outstanding receive.
    std::mutex mutex;
    // Null while nothing is open or being opened. Completions compare their own attempt with it to
    // learn whether they were closed or replaced.
    std::shared_ptr<Attempt> current;

    // Held while a callback into the owner runs; the destructor takes it to clear `owner`.
    std::recursive_mutex gate;
    // Null after Detach; WithOwner checks it under `gate`, so late events have nobody to reach.
    Connection* owner;

    Bytes buffer;

    bool IsCurrent(const std::shared_ptr<Attempt>& attempt) {
        std::lock_guard lock(mutex);
        return current == attempt;
    }

    template <typename Fn>
    void WithOwner(Fn&& fn) {
        std::lock_guard lock(gate);
        if (owner) fn(*owner);
    }

    void Report(NetError ret, const std::exception& e) {
        WithOwner([&](Connection& c) { c.ProcessTcpEvent(ret, e); });
    }

    void OnConnect(const std::shared_ptr<Attempt>& attempt, const boost::system::error_code& ec) {
        bool timedOut = false;
        bool stillCurrent = false;
        {
            std::lock_guard lock(mutex);
            attempt->completed = true;
            timedOut = attempt->timedOut;
            stillCurrent = current == attempt;
            if (!ec && stillCurrent) attempt->connected = true;
        }
        // This test must come before `stillCurrent`: the time limit has already cleared `current`,
        // and in the other order the time-out would go unreported.
        if (timedOut)
            return Report(NetError::CONNECT_ERROR, SocketException(WSAETIMEDOUT, "Connection timed out"));
        if (!stillCurrent) return;  // closed or replaced by the owner meanwhile
        if (ec) return Report(NetError::CONNECT_ERROR, SocketException(ec));
        {
            // The option only affects delay, so a failure to set it does not end the connection.
            std::lock_guard lock(mutex);
            boost::system::error_code ignored;
            attempt->socket.set_option(tcp::no_delay(true), ignored);
        }
        BeginReceive(attempt);
        WithOwner([](Connection& c) {
            if (c.OnConnectedCallback) c.OnConnectedCallback();
        });
    }

    void BeginReceive(const std::shared_ptr<Attempt>& attempt) {
        std::lock_guard lock(mutex);
        // Checked again under the lock because the owner may have closed the socket during the
        // callback that came before this read.
        if (current != attempt || !attempt->connected) return;
        auto self = shared_from_this();
        attempt->socket.async_read_some(asio::buffer(buffer),
                                        [self, attempt](const boost::system::error_code& ec, std::size_t n) {
                                            self->RecvCallback(attempt, ec, n);
                                        });
    }

    void RecvCallback(const std::shared_ptr<Attempt>& attempt, const boost::system::error_code& ec,
                      std::size_t n) {
        {
            std::lock_guard lock(mutex);
            if (current != attempt || !attempt->connected) return;  // closed meanwhile
            if (ec && ec != asio::error::eof) attempt->connected = false;
        }
        // End of stream is reported as REMOTE_CLOSE, apart from the RECV_ERROR of a real failure.
        if (ec == asio::error::eof || (!ec && n == 0)) {
            return Report(NetError::REMOTE_CLOSE, std::runtime_error("Remote server is closed!"));
        }
        if (ec) return Report(NetError::RECV_ERROR, SocketException(ec));
        bool failed = false;
        WithOwner([&](Connection& c) {
            // An exception from the callback must not escape into the socket worker. It is
            // reported as RECV_ERROR and no further read is started.
            try {
                if (c.OnRecvDataCallback) c.OnRecvDataCallback(buffer, static_cast<std::int32_t>(n));
            } catch (const std::exception& e) {
                failed = true;
                c.ProcessTcpEvent(NetError::RECV_ERROR, e);
            }
        });
        // The next read starts only after the callback has returned, because it overwrites the
        // same `buffer`.
        if (!failed) BeginReceive(attempt);
    }

    // Starts the next queued write of the attempt; call with `mutex` held.
    void WriteNextLocked(const std::shared_ptr<Attempt>& attempt) {
        // One write at a time: async_write may send a packet in several pieces, and two running
        // together could mix their bytes in the stream.
        if (attempt->writing || attempt->writes.empty()) return;
        attempt->writing = true;
        auto self = shared_from_this();
        // Asio does not copy the bytes, so the front packet has to stay alive. SendPacket can
        // still append meanwhile, as push_back on a deque does not move existing elements.
        asio::async_write(attempt->socket, asio::buffer(attempt->writes.front()),
                          [self, attempt](const boost::system::error_code& ec, std::size_t) {
                              self->SendCallback(attempt, ec);
                          });
    }

    void SendCallback(const std::shared_ptr<Attempt>& attempt, const boost::system::error_code& ec) {
        bool report = false;
        {
            std::lock_guard lock(mutex);
            attempt->writing = false;
            // The size is subtracted before the pop, while the packet still exists.
            attempt->queuedBytes -= attempt->writes.front().size();
            attempt->writes.pop_front();
            if (current != attempt) {
                attempt->writes.clear();  // closed meanwhile: the rest is dropped quietly
                attempt->queuedBytes = 0;
                return;
            }
            if (ec) {
                attempt->connected = false;
                attempt->writes.clear();
                attempt->queuedBytes = 0;
                report = true;
            } else {
                WriteNextLocked(attempt);
            }
        }
        // Reported after `mutex` is released, since the error callback may call CloseSocket or
        // SendPacket, which lock it.
        if (report) Report(NetError::SEND_ERROR, SocketException(ec));
    }
};

Connection::Connection() : m_core(std::make_shared<Core>(this)) {
    SocketService::Context();
}

Connection::~Connection() {
    Detach();
}

// Taking `gate` waits for a callback running on another thread; once it is released, no new one
// reaches the owner. On the callback's own thread the recursive lock lets the call through.
// Calling it twice does no harm.
void Connection::Detach() {
    CloseSocket();
    std::lock_guard lock(m_core->gate);
    m_core->owner = nullptr;
}

bool Connection::IsIPAddress(const std::string& host) {
    // Checks the shape only: a group such as 999 passes here, and make_address in CreateSocket
    // turns it down.
    static const std::regex pattern(R"(\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b)");
    return std::regex_search(host, pattern);
}

std::string Connection::DefaultGetIPv6(const std::string& host) {
    // The answer has the form GetIPType parses, address&&family, and leaves the server on IPv4.
    return host + "&&ipv4";
}

// Splits the answer at "&&". For "A&&ipv6&&x" the first part is "A" and the second is cut to
// "ipv6", so A is used with IPv6. Any other family, a missing separator or an exception keeps the
// server as given, with IPv4.
void Connection::GetIPType(const std::string& server, std::string& newServerIp, ADDRESSFAM& ipType) const {
    newServerIp = server;
    ipType = ADDRESSFAM::IPv4;
    try {
        const std::string answer = GetIPv6 ? GetIPv6(server) : DefaultGetIPv6(server);
        const auto split = answer.find("&&");
        if (split != std::string::npos) {
            const std::string first = answer.substr(0, split);
            std::string second = answer.substr(split + 2);
            if (const auto more = second.find("&&"); more != std::string::npos) second.erase(more);
            if (second == "ipv6") {
                newServerIp = first;
                ipType = ADDRESSFAM::IPv6;
            }
        }
    } catch (const std::exception& e) {
        Platform::LogError(std::string("GetIPv6 error: ") + e.what());
        newServerIp = server;
        ipType = ADDRESSFAM::IPv4;
    }
}

namespace {

bool OsSupportsIPv6() {
    // Opening an IPv6 socket is enough to find out and sends nothing; the static keeps the answer
    // for the life of the process.
    static const bool supported = [] {
        asio::io_context io;
        tcp::socket probe(io);
        boost::system::error_code ec;
        probe.open(tcp::v6(), ec);
        return !ec;
    }();
    return supported;
}

}  // namespace

// Returns an empty string for an empty name, a family without support, no matching address or a
// failed lookup; CreateSocket falls back from IPv6 to IPv4 on it. The lookup is synchronous, so
// the calling thread waits for it.
std::string Connection::GetIPAddress(const std::string& hostName, ADDRESSFAM af) {
    if (hostName.empty()) return {};
    if (af == ADDRESSFAM::IPv6 && !OsSupportsIPv6()) return {};
    try {
        // One lookup for every family; the answer is walked for the wanted one.
        asio::io_context io;
        tcp::resolver resolver(io);
        const auto results = resolver.resolve(hostName, "");
        std::string last;
        for (const auto& entry : results) {
            const auto address = entry.endpoint().address();
            // Later matches overwrite earlier ones, so the last address of the wanted family is
            // returned.
            if ((af == ADDRESSFAM::IPv6) == address.is_v6()) last = address.to_string();
        }
        return last;
    } catch (const std::exception& e) {
        Platform::LogError(std::string("GetIPAddress error: ") + e.what());
        return {};
    }
}

void Connection::OpenConnection(const std::string& hostAddress, int port) {
    Platform::Log("Open Connection host =" + hostAddress + "   port =" + std::to_string(port));
    try {
        CreateSocket(hostAddress, port);
    } catch (const std::exception& e) {
        // Errors thrown before the connect starts, such as a bad port, reach OnErrorCallback on
        // the caller's thread before OpenConnection returns.
        ProcessTcpEvent(NetError::CONNECT_ERROR, e);
    }
}

void Connection::CreateSocket(const std::string& server, int port) {
    std::string address;
    ADDRESSFAM family = ADDRESSFAM::IPv4;
    if (IsIPAddress(server)) {
        GetIPType(server, address, family);
        if (address.empty()) address = server;
    } else {
        // A host name is tried as IPv6 first and as IPv4 only if that gives nothing, so it can
        // cost two lookups.
        address = GetIPAddress(server, ADDRESSFAM::IPv6);
        if (!address.empty()) {
            family = ADDRESSFAM::IPv6;
        } else {
            address = GetIPAddress(server, ADDRESSFAM::IPv4);
        }
    }
    if (address.empty()) {
        Platform::LogError("Can't get IP address");
        return;
    }
    Platform::Log("Connecting to " + address + ", protocol " + FamilyName(family));

    boost::system::error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    if (ec) throw SocketException(ec);
    // Checked before the cast to 16 bits below, which would turn 65536 into port 0.
    if (port < 0 || port > 65535) throw SocketException(10049, "port out of range: " + std::to_string(port));
    // Catches a GetIPv6 answer whose family label does not fit its address.
    if ((family == ADDRESSFAM::IPv6) != ip.is_v6()) {
        throw SocketException(10047, "address " + address + " is not of family " + FamilyName(family));
    }

    // The new socket is opened before the old one is closed, so a failure up to here leaves the
    // existing connection running.
    auto attempt = std::make_shared<Attempt>(SocketService::Context());
    attempt->socket.open(ip.is_v6() ? tcp::v6() : tcp::v4(), ec);
    if (ec) throw SocketException(ec);
    attempt->socket.set_option(tcp::no_delay(true), ec);
    attempt->socket.non_blocking(true, ec);

    // A connection that is still open is replaced; its completions end quietly.
    CloseSocket();
    auto core = m_core;
    {
        // `current` is set and the connect started under one lock. A completion on a worker has to
        // wait for it and so finds its attempt in place.
        std::lock_guard lock(core->mutex);
        core->current = attempt;
        attempt->socket.async_connect(
            tcp::endpoint(ip, static_cast<std::uint16_t>(port)),
            [core, attempt](const boost::system::error_code& cec) { core->OnConnect(attempt, cec); });
    }
    // Weak pointers keep the timer from holding a closed attempt or a destroyed connection's Core
    // until the limit runs out.
    std::weak_ptr<Attempt> weakAttempt = attempt;
    std::weak_ptr<Core> weakCore = core;
    Platform::Delay(CONNECT_TIMEOUT_SECONDS, [weakCore, weakAttempt] {
        auto c = weakCore.lock();
        auto a = weakAttempt.lock();
        if (!c || !a) return;
        std::lock_guard lock(c->mutex);
        // Nothing to do if the connect has finished or the owner has closed or replaced the
        // attempt.
        if (a->completed || c->current != a) return;
        a->timedOut = true;
        boost::system::error_code ignored;
        a->socket.close(ignored);  // the pending connect now completes and reports the time-out
        c->current.reset();
    });
}

bool Connection::IsConnected() const {
    std::lock_guard lock(m_core->mutex);
    // False while a connect is still pending, when `current` is already set but `connected` is
    // not.
    return m_core->current && m_core->current->connected;
}

void Connection::SendPacket(Bytes msgdata) {
    std::unique_lock lock(m_core->mutex);
    const std::shared_ptr<Attempt> attempt = m_core->current;
    if (!attempt || !attempt->connected) {
        lock.unlock();
        Platform::LogWarning("conection does't work now!");
        return;
    }
    // The packet being written counts too. With a limit of 100 and 80 bytes waiting, a 20-byte
    // message is accepted and a 21-byte one fails the connection.
    if (attempt->queuedBytes + msgdata.size() > MAX_PENDING_SEND_BYTES) {
        // A peer that does not read: fail like any send, once. The write in progress keeps its
        // buffer until its completion; everything behind it is dropped.
        const std::size_t waiting = attempt->queuedBytes;
        attempt->connected = false;
        // With three packets queued and the first being written, the last two go. `queuedBytes` is
        // then the size of the first, which SendCallback brings down to 0.
        while (attempt->writes.size() > (attempt->writing ? 1u : 0u)) {
            attempt->queuedBytes -= attempt->writes.back().size();
            attempt->writes.pop_back();
        }
        lock.unlock();
        // Reported from a socket worker: the caller may hold the client lock, which a worker
        // inside a receive callback waits for.
        asio::post(SocketService::Context(), [core = m_core, waiting] {
            core->Report(NetError::SEND_ERROR,
                         SocketException(WSAENOBUFS, "send queue full: " + std::to_string(waiting) +
                                                         " bytes are waiting to be written"));
        });
        return;
    }
    attempt->queuedBytes += msgdata.size();
    attempt->writes.push_back(std::move(msgdata));
    // Starts the write if the line is idle; otherwise it does nothing, and SendCallback takes the
    // packet up in its turn.
    m_core->WriteNextLocked(attempt);
}

std::size_t Connection::PendingSendBytes() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->current ? m_core->current->queuedBytes : 0;
}

void Connection::CloseSocket() {
    std::shared_ptr<Attempt> attempt;
    {
        std::lock_guard lock(m_core->mutex);
        // Emptying `current` under the lock is what makes the cancelled operations end quietly.
        // The write queue is left alone because a write in progress still uses its front;
        // SendCallback clears it.
        attempt = std::move(m_core->current);
        if (!attempt) return;
        boost::system::error_code ec;
        // Shutdown applies only to an established connection; a pending connect is just closed.
        if (attempt->connected) attempt->socket.shutdown(tcp::socket::shutdown_both, ec);
        attempt->connected = false;
        attempt->socket.close(ec);
        if (ec) Platform::LogWarning("CloseSocket: " + ec.message());
    }
}

void Connection::ProcessTcpEvent(NetError ret, const std::exception& e) {
    std::int32_t code = NOT_A_SOCKET_ERROR;
    // typeid compares the exact type, so the cast is valid, but a class derived from
    // SocketException would get NOT_A_SOCKET_ERROR, as the runtime_error for a remote close does.
    if (typeid(e) == typeid(SocketException)) code = static_cast<const SocketException&>(e).SocketErrorCode();
    if (OnErrorCallback) OnErrorCallback(ret, code, e.what());
}

}  // namespace Network
