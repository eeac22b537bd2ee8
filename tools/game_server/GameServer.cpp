// Sections: handshake and envelope frames; the records shared with callers; Session (one client:
// key exchange, cipher, envelopes, rules, heartbeats); Server (start, stop, pushes, records);
// the reply table's parser.
#include "GameServer.h"

#include <openssl/crypto.h>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <sstream>
#include <stdexcept>

#include "async/AcceptLoop.h"
#include "network/DH64KeyPair.h"
#include "network/Packer.h"
#include "network/RC4Cipher.h"

namespace GameServer {

namespace asio = boost::asio;
using asio::ip::tcp;
using Network::Bytes;
using Network::JProtocol;

namespace {

// One type byte, then the 8 bytes of a public key.
constexpr std::size_t kHandshakeSize = 9;
// Limits the body alone, without its 4-byte prefix: 1048576 bytes still pass, one more closes the
// session.
constexpr std::int32_t kServerMaxFrame = 1 << 20;  // what the server accepts from a client

Bytes EncodeHandshake(std::uint8_t type, std::uint64_t publicKey) {
    Bytes out(kHandshakeSize);
    out[0] = type;
    for (int k = 0; k < 8; ++k)
        out[std::size_t(k) + 1] = std::uint8_t(publicKey >> (8 * k));
    return out;
}

// The result is still plain text; the caller has to encrypt it with m_out before it is queued.
Bytes EnvelopeFrame(const JProtocol& envelope) {
    const std::string json = envelope.ToJson();
    return Network::Packer::Pack(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
}

}  // namespace

// Records shared between the server thread and callers: guarded by `mutex`. Open sessions
// keep their records; of the closed ones only the newest CLOSED_RECORD_WINDOW stay.
struct Records {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<SessionRecord> sessions;
    int accepted = 0;                          // every connection ever accepted
    // Atomic because HeldSessionCount reads it without taking the mutex.
    std::atomic<std::size_t> liveSessions{0};  // Session objects not yet destroyed

    // Drops the oldest closed records beyond the window; call with `mutex` held.
    void TrimClosedLocked() {
        std::size_t closed = 0;
        for (const auto& r : sessions)
            closed += r.closed ? 1 : 0;
        if (closed <= CLOSED_RECORD_WINDOW) return;
        std::size_t excess = closed - CLOSED_RECORD_WINDOW;
        // Records are appended in accept order, so "oldest" means accepted first, not closed
        // first. With two closed records too many, the first two closed ones in the list go and
        // open ones between them are skipped. The count is captured by reference so that copies of
        // the predicate share it.
        std::erase_if(sessions, [&excess](const SessionRecord& r) {
            if (excess == 0 || !r.closed) return false;
            --excess;
            return true;
        });
    }
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, const GameServerOptions& options, Records& records, Referee& referee, int id)
        : m_socket(std::move(socket)),
          m_options(options),
          m_records(records),
          m_referee(referee),
          m_id(id),
          m_writeTimer(m_socket.get_executor()),
          m_heartTimer(m_socket.get_executor()) {
        ++m_records.liveSessions;
    }
    ~Session() { --m_records.liveSessions; }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Begin() {
        boost::system::error_code ignored;
        // Without this the system may merge small writes, and the split and byte-by-byte modes
        // depend on pieces leaving separately. Failing to set it does not stop the session.
        m_socket.set_option(tcp::no_delay(true), ignored);
        // With a welcome configured, the handshake waits until the client's key is known, because
        // the welcome travels encrypted in the same buffer; see OnClientHandshake.
        if (!m_options.welcome && m_options.fault != Fault::NeverHandshake) SendHandshake({});
        auto self = shared_from_this();
        asio::async_read(m_socket, asio::buffer(m_handshake),
                         [self](const boost::system::error_code& ec, std::size_t) {
                             if (ec) return self->Close("client handshake not received: " + ec.message());
                             self->OnClientHandshake();
                         });
    }

    bool Ready() const { return m_ready; }
    // The session keeps its place under the connection cap until Close resets the slot.
    void HoldSlot(Async::AcceptLoop::Slot slot) { m_slot = std::move(slot); }

    void SendEnvelope(const JProtocol& envelope) { SendFrame(EnvelopeFrame(envelope)); }

    void SendFrame(Bytes frame) {
        // There is no cipher before the client's handshake has been accepted, so earlier frames
        // are dropped, not queued.
        if (!m_out) return;
        // RC4 is a running keystream: frames must be encrypted in the order they are queued, or
        // the client can no longer decrypt anything that follows.
        m_out->XORKeyStream(frame.data(), frame.data(), frame.size());
        Enqueue(std::move(frame));
    }

    // Joins the frames into one buffer, so that they go out in one write and a client may receive
    // several at once. Encrypting the joined bytes uses the keystream exactly as encrypting the
    // frames one after another would.
    void SendBatch(const std::vector<JProtocol>& envelopes) {
        Bytes all;
        for (const auto& envelope : envelopes) {
            const Bytes frame = EnvelopeFrame(envelope);
            all.insert(all.end(), frame.begin(), frame.end());
        }
        SendFrame(std::move(all));
    }

    // Sends one frame in two writes with a pause between them, to exercise a client's reassembly.
    // A firstPart of 3 cuts inside the 4-byte length prefix.
    void SendSplit(const JProtocol& envelope, std::size_t firstPart, int pauseMs) {
        if (!m_out) return;
        Bytes frame = EnvelopeFrame(envelope);
        // Encrypted whole before the cut, so that both parts carry one continuous stretch of
        // keystream.
        m_out->XORKeyStream(frame.data(), frame.data(), frame.size());
        // A size beyond the frame sends everything at once; the empty remainder is then ignored by
        // Enqueue, as is an empty first part when firstPart is 0.
        firstPart = std::min(firstPart, frame.size());
        Bytes rest(frame.begin() + std::ptrdiff_t(firstPart), frame.end());
        frame.resize(firstPart);
        Enqueue(std::move(frame));
        auto timer = std::make_shared<asio::steady_timer>(m_socket.get_executor());
        timer->expires_after(std::chrono::milliseconds(pauseMs));
        auto self = shared_from_this();
        // The handler owns the timer: destroying a timer cancels its wait, so it has to live until
        // the wait ends.
        timer->async_wait([self, timer, rest = std::move(rest)](const boost::system::error_code& ec) mutable {
            if (!ec) self->Enqueue(std::move(rest));
        });
    }

    // Ends the session once; later calls return at once, so the first reason is the one recorded.
    // Closing the socket makes a pending read or write finish with an error, and its handler calls
    // Close again to no effect.
    void Close(const std::string& reason) {
        if (m_closed) return;
        m_closed = true;
        boost::system::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
        m_writeTimer.cancel();
        m_heartTimer.cancel();
        m_slot.reset();  // a closed session no longer counts against the connection cap
        {
            // Marked and trimmed under one lock: a reader never sees more than the window.
            std::lock_guard lock(m_records.mutex);
            for (auto& r : m_records.sessions) {
                if (r.id != m_id) continue;
                r.closed = true;
                r.closeReason = reason;
            }
            m_records.TrimClosedLocked();
        }
        // Notified after the lock is released, so that a woken waiter can take the mutex straight
        // away.
        m_records.changed.notify_all();
    }

    bool Closed() const { return m_closed; }

private:
    // Runs fn on this session's record with the mutex held, then wakes the waiters. The record is
    // looked up by id each time because the vector shifts when old records are trimmed. Keep fn
    // short and do not lock the mutex in it.
    template <typename Fn>
    void Record(Fn&& fn) {
        {
            std::lock_guard lock(m_records.mutex);
            for (auto& r : m_records.sessions) {
                if (r.id == m_id) fn(r);
            }
        }
        m_records.changed.notify_all();
    }

    // The handshake itself is sent in the clear; tail holds bytes that are already encrypted and
    // must follow it in the same buffer.
    void SendHandshake(Bytes tail) {
        std::uint8_t type = m_options.fault == Fault::WrongHandshakeType ? 2 : 1;
        std::uint64_t key = m_options.fault == Fault::ZeroPublicKey ? 0 : m_keyPair.getPublicKey();
        Bytes bytes = EncodeHandshake(type, key);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        Enqueue(std::move(bytes));
    }

    void OnClientHandshake() {
        std::uint64_t key = 0;
        for (int k = 0; k < 8; ++k)
            key |= std::uint64_t(m_handshake[std::size_t(k) + 1]) << (8 * k);
        Record([&](SessionRecord& r) {
            r.clientHandshake.assign(m_handshake.begin(), m_handshake.end());
            r.clientPublicKey = key;
        });
        if (m_handshake[0] != 1 || key == 0) return Close("bad client handshake");
        m_keyPair.SetPeerKey(key);
        m_out.emplace(m_keyPair.getKey());
        m_in.emplace(m_keyPair.getKey());
        if (m_options.welcome) {
            Bytes frame = EnvelopeFrame(*m_options.welcome);
            m_out->XORKeyStream(frame.data(), frame.data(), frame.size());
            if (m_options.fault != Fault::NeverHandshake) SendHandshake(std::move(frame));
        }
        m_ready = true;
        StartHeartbeat();
        ReadMore();
    }

    // Arms a single tick, and each tick arms the next. The first beat therefore leaves one full
    // period after the handshake, and a period of 0 or less turns heartbeats off.
    void StartHeartbeat() {
        if (m_options.heartbeatPeriodMs <= 0) return;
        m_heartTimer.expires_after(std::chrono::milliseconds(m_options.heartbeatPeriodMs));
        auto self = shared_from_this();
        m_heartTimer.async_wait([self](const boost::system::error_code& ec) {
            // The closed flag is checked as well because a timer that has already expired can no
            // longer be cancelled, and its handler then runs without an error.
            if (ec || self->m_closed) return;
            // With a limit of 3 and no replies, beats 1, 2 and 3 are sent and the fourth tick
            // closes the session. A limit of 0 never closes it.
            if (self->m_options.heartbeatMissLimit > 0 &&
                self->m_heartSent - self->m_heartReplies >= self->m_options.heartbeatMissLimit) {
                return self->Close("heartbeat not answered");
            }
            ++self->m_heartSent;
            self->Record([&](SessionRecord& r) { r.heartbeatsSent = self->m_heartSent; });
            self->SendEnvelope(JProtocol{"heart", std::to_string(self->m_heartSent)});
            self->StartHeartbeat();
        });
    }

    // One read is outstanding at a time: OnBytes asks for the next only when it has finished with
    // m_readBuffer.
    void ReadMore() {
        auto self = shared_from_this();
        m_socket.async_read_some(
            asio::buffer(m_readBuffer), [self](const boost::system::error_code& ec, std::size_t n) {
                if (ec) return self->Close(ec == asio::error::eof ? "client closed" : ec.message());
                self->OnBytes(n);
            });
    }

    // Turns a chunk of the stream into whole frames. A chunk may hold part of a frame or several,
    // so leftovers wait in m_pending. With 10 bytes pending and a length of 3, the first frame
    // takes 7 and the remaining 3 are too few for another prefix.
    void OnBytes(std::size_t n) {
        // Decrypted once on arrival, so m_pending is plain text and must not go through the cipher
        // again.
        m_in->XORKeyStream(m_readBuffer.data(), m_readBuffer.data(), n);
        m_pending.insert(m_pending.end(), m_readBuffer.begin(), m_readBuffer.begin() + std::ptrdiff_t(n));
        std::size_t offset = 0;
        while (m_pending.size() - offset >= 4) {
            const std::int32_t length = Network::Packer::ReadLength(m_pending.data() + offset);
            // Checked before waiting for the body, so a client cannot make the server collect an
            // endless frame.
            if (length < 0 || length > kServerMaxFrame) return Close("bad frame length from client");
            if (m_pending.size() - offset < 4 + std::size_t(length)) break;
            Bytes body(m_pending.begin() + std::ptrdiff_t(offset + 4),
                       m_pending.begin() + std::ptrdiff_t(offset + 4 + std::size_t(length)));
            offset += 4 + std::size_t(length);
            OnBody(std::move(body));
            // OnBody may have closed the session; the frames left over are then not processed and
            // no new read starts.
            if (m_closed) return;
        }
        // Erased once after the loop, so the remaining bytes are moved once per chunk and not once
        // per frame.
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(offset));
        ReadMore();
    }

    void OnBody(Bytes body) {
        Record([&](SessionRecord& r) { r.bodies.push_back(body); });
        if (!m_faultDone && m_options.fault != Fault::None) {
            m_faultDone = true;
            if (SendFault()) return;
        }
        if (m_options.rawBodies) return SendFrame(Network::Packer::Pack(body));
        auto parsed =
            JProtocol::Parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        if (!parsed.envelope) return Close("unreadable envelope: " + parsed.error);
        const JProtocol& request = *parsed.envelope;
        Record([&](SessionRecord& r) {
            r.envelopes.push_back(request);
            if (request.msg == "heart") r.heartbeatReplies = m_heartReplies + 1;
        });
        if (request.msg == "heart") {
            ++m_heartReplies;
            return;
        }
        ReplyRule rule;
        if (auto it = m_options.rules.find(request.msg); it != m_options.rules.end()) rule = it->second;
        switch (rule.kind) {
            case ReplyRule::Kind::Echo:
                return SendEnvelope(request);
            case ReplyRule::Kind::Fixed:
                return SendEnvelope(JProtocol{request.msg, rule.result});
            case ReplyRule::Kind::Rename:
                return SendEnvelope(JProtocol{rule.replyName, rule.result ? rule.result : request.result});
            case ReplyRule::Kind::NoReply:
                return;
            case ReplyRule::Kind::BattleStart:
                return SendEnvelope(
                    JProtocol{request.msg, m_referee.StartBattle(*rule.battle, request.result)});
            case ReplyRule::Kind::BattleResult:
                return SendEnvelope(
                    JProtocol{request.msg, m_referee.JudgeBattle(*rule.battle, request.result)});
            case ReplyRule::Kind::Store:
                return SendEnvelope(
                    JProtocol{request.msg, m_referee.VerifyPurchase(*rule.grants, request.result)});
            case ReplyRule::Kind::PushAfter: {
                auto timer = std::make_shared<asio::steady_timer>(m_socket.get_executor());
                timer->expires_after(std::chrono::milliseconds(rule.delayMs));
                auto self = shared_from_this();
                JProtocol push{rule.replyName, rule.result};
                timer->async_wait([self, timer, push](const boost::system::error_code& ec) {
                    if (!ec && !self->m_closed) self->SendEnvelope(push);
                });
                return;
            }
        }
    }

    // Sends the configured frame fault; true when it replaces the normal answer.
    bool SendFault() {
        switch (m_options.fault) {
            case Fault::CloseMidFrame: {
                Bytes frame = EnvelopeFrame(JProtocol{"partial", std::string(64, 'x')});
                m_out->XORKeyStream(frame.data(), frame.data(), frame.size());
                // The prefix still announces the full length, so the client is left waiting for
                // the other half when the connection ends.
                frame.resize(frame.size() / 2);
                // WriteNext closes the session when the queue has drained; closing here would
                // discard the half frame before it was sent.
                m_closeAfterWrite = true;
                Enqueue(std::move(frame));
                return true;
            }
            case Fault::OversizedFrame: {
                Bytes frame(4 + 64, 'x');
                // The prefix claims 100 bytes more than the packer's limit while only 64 follow,
                // so a client has to judge by the length alone.
                Network::Packer::WriteLength(frame.data(), Network::Packer::MSG_MAX_SIZE + 100);
                SendFrame(std::move(frame));
                return true;
            }
            case Fault::NegativeLength: {
                Bytes frame(4 + 8, 0);
                Network::Packer::WriteLength(frame.data(), -5);
                SendFrame(std::move(frame));
                return true;
            }
            case Fault::NonJsonBody: {
                // The framing and encryption are correct here; only the JSON parsing on the client
                // should fail.
                const std::string text = "this is not json";
                SendFrame(
                    Network::Packer::Pack(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
                return true;
            }
            default:
                return false;
        }
    }

    // Starts the write chain if it is idle; otherwise the running chain picks the buffer up.
    // Appending to a deque does not move its elements, so the buffer being written stays valid.
    void Enqueue(Bytes bytes) {
        if (m_closed || bytes.empty()) return;
        m_writes.push_back(std::move(bytes));
        if (!m_writing) WriteNext();
    }

    // Sends the next piece of the front buffer, and its completion calls this again until the
    // queue is empty. m_writing stays true through the byte delay too, so Enqueue cannot start a
    // second, overlapping chain.
    void WriteNext() {
        if (m_closed) return;
        if (m_writes.empty()) {
            m_writing = false;
            if (m_closeAfterWrite) Close("closed mid-frame on purpose");
            return;
        }
        m_writing = true;
        auto self = shared_from_this();
        Bytes& front = m_writes.front();
        // Normally the whole buffer goes at once. In byte-by-byte mode a 30-byte frame takes 30
        // writes, with byteDelayMs after each and m_writeOffset marking the position.
        const std::size_t count = m_options.byteByByte ? 1 : front.size() - m_writeOffset;
        asio::async_write(
            m_socket, asio::buffer(front.data() + m_writeOffset, count),
            [self, count](const boost::system::error_code& ec, std::size_t) {
                if (ec) return self->Close("write failed: " + ec.message());
                self->m_writeOffset += count;
                if (self->m_writeOffset >= self->m_writes.front().size()) {
                    self->m_writes.pop_front();
                    self->m_writeOffset = 0;
                }
                if (!self->m_options.byteByByte) return self->WriteNext();
                self->m_writeTimer.expires_after(std::chrono::milliseconds(self->m_options.byteDelayMs));
                self->m_writeTimer.async_wait([self](const boost::system::error_code& tec) {
                    if (!tec) self->WriteNext();
                });
            });
    }

    tcp::socket m_socket;
    const GameServerOptions& m_options;
    Records& m_records;
    Referee& m_referee;  // server thread only
    int m_id;
    Network::DH64KeyPair m_keyPair;
    std::optional<Network::RC4Cipher> m_out;
    std::optional<Network::RC4Cipher> m_in;
    std::array<std::uint8_t, kHandshakeSize> m_handshake{};
    std::array<std::uint8_t, 16384> m_readBuffer{};
    // Decrypted bytes not yet consumed; between reads it begins at a frame boundary.
    Bytes m_pending;
    std::deque<Bytes> m_writes;
    std::size_t m_writeOffset = 0;
    bool m_writing = false;
    bool m_ready = false;
    bool m_closed = false;
    bool m_faultDone = false;
    bool m_closeAfterWrite = false;
    int m_heartSent = 0;
    int m_heartReplies = 0;
    asio::steady_timer m_writeTimer;
    asio::steady_timer m_heartTimer;
    Async::AcceptLoop::Slot m_slot;
};

struct Server::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread thread;
    Records records;
    Referee referee;                                 // server thread only
    std::vector<std::shared_ptr<Session>> sessions;  // server thread only
    std::shared_ptr<Async::AcceptLoop> acceptLoop;
    int nextId = 1;

    void Accept(const GameServerOptions& options) {
        acceptLoop = Async::AcceptLoop::Start(
            acceptor,
            {.maxConnections = static_cast<std::size_t>(std::max(1, options.maxConnections)),
             .name = "game_server"},
            [this, &options](tcp::socket socket, Async::AcceptLoop::Slot slot) {
                OnAccepted(options, std::move(socket), std::move(slot));
            });
    }

    void OnAccepted(const GameServerOptions& options, tcp::socket socket, Async::AcceptLoop::Slot slot) {
        {
            const int id = nextId++;
            {
                std::lock_guard lock(records.mutex);
                SessionRecord record;
                record.id = id;
                records.sessions.push_back(record);
                ++records.accepted;
            }
            records.changed.notify_all();
            auto session = std::make_shared<Session>(std::move(socket), options, records, referee, id);
            session->HoldSlot(std::move(slot));
            // Closed sessions are let go here (a session holds its buffers while listed).
            std::erase_if(sessions, [](const std::shared_ptr<Session>& s) { return s->Closed(); });
            sessions.push_back(session);
            session->Begin();
        }
    }

    // Posts fn to the server thread and returns before it has run. Sessions whose handshake is not
    // complete at that moment are skipped, and nothing is kept for them.
    template <typename Fn>
    void ForReady(Fn fn) {
        asio::post(io, [this, fn] {
            for (auto& session : sessions) {
                if (session->Ready()) fn(*session);
            }
        });
    }
};

Server::Server(GameServerOptions options) : m_options(std::move(options)), m_impl(std::make_unique<Impl>()) {}

Server::~Server() {
    Stop();
}

// Binds, starts accepting, and only then launches the thread, so the setup has no concurrent
// access. Returns the port actually bound, which matters when the configured port is 0 and the
// system chooses one. Throws if the address cannot be bound.
std::uint16_t Server::Start() {
    tcp::endpoint endpoint(asio::ip::make_address(m_options.host), m_options.port);
    m_impl->acceptor.open(endpoint.protocol());
    m_impl->acceptor.set_option(tcp::acceptor::reuse_address(true));
    boost::system::error_code ec;
    m_impl->acceptor.bind(endpoint, ec);
    if (ec) throw std::runtime_error("game server: cannot bind " + m_options.host + ": " + ec.message());
    m_impl->acceptor.listen();
    m_port = m_impl->acceptor.local_endpoint().port();
    m_impl->Accept(m_options);
    m_impl->thread = std::thread([impl = m_impl.get()] {
        impl->io.run();
        OPENSSL_thread_stop();  // frees this thread's random generator state (key pairs use it)
    });
    return m_port;
}

// Does nothing if the thread never started or has already been joined, so the destructor may
// follow an explicit Stop. The closing is posted because the sessions belong to the server thread,
// and the join waits for it.
void Server::Stop() {
    if (!m_impl || !m_impl->thread.joinable()) return;
    asio::post(m_impl->io, [impl = m_impl.get()] {
        boost::system::error_code ignored;
        if (impl->acceptLoop) impl->acceptLoop->Stop();
        impl->acceptor.close(ignored);
        for (auto& session : impl->sessions)
            session->Close("server stopped");
        impl->sessions.clear();
        impl->io.stop();  // pending delayed pushes are dropped
    });
    m_impl->thread.join();
}

void Server::Push(const JProtocol& envelope) {
    m_impl->ForReady([envelope](Session& s) { s.SendEnvelope(envelope); });
}

void Server::PushBatch(const std::vector<JProtocol>& envelopes) {
    m_impl->ForReady([envelopes](Session& s) { s.SendBatch(envelopes); });
}

void Server::PushSplit(const JProtocol& envelope, std::size_t firstPartBytes, int pauseMs) {
    m_impl->ForReady([=](Session& s) { s.SendSplit(envelope, firstPartBytes, pauseMs); });
}

void Server::PushBody(const Bytes& body) {
    m_impl->ForReady([body](Session& s) { s.SendFrame(Network::Packer::Pack(body)); });
}

void Server::DropConnections() {
    asio::post(m_impl->io, [impl = m_impl.get()] {
        for (auto& session : impl->sessions)
            session->Close("dropped by the server");
    });
}

// Returns a copy, which the caller can examine without the lock while the server goes on.
std::vector<SessionRecord> Server::Sessions() const {
    std::lock_guard lock(m_impl->records.mutex);
    return m_impl->records.sessions;
}

int Server::ConnectionCount() const {
    std::lock_guard lock(m_impl->records.mutex);
    return m_impl->records.accepted;
}

std::size_t Server::HeldSessionCount() const {
    return m_impl->records.liveSessions.load();
}

// The predicate is tested at the start and after each notification, with the records mutex held,
// so it must use its argument and not call Sessions or ConnectionCount, which would lock the mutex
// again. On timeout the result is that of one last test.
bool Server::WaitUntil(const std::function<bool(const std::vector<SessionRecord>&)>& pred,
                       std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->records.mutex);
    return m_impl->records.changed.wait_for(lock, timeout, [&] { return pred(m_impl->records.sessions); });
}

std::map<std::string, ReplyRule> ParseReplyTable(const std::string& text) {
    std::map<std::string, ReplyRule> rules;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    const auto restOf = [](std::istringstream& in) -> std::optional<std::string> {
        std::string rest;
        std::getline(in >> std::ws, rest);
        if (rest.empty() || rest == "null") return std::nullopt;
        return rest;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::string verb;
        std::string name;
        if (!(in >> verb)) continue;
        const auto fail = [&](const std::string& why) {
            throw std::runtime_error("reply table line " + std::to_string(number) + ": " + why);
        };
        if (!(in >> name)) fail("missing request name");
        ReplyRule rule;
        if (verb == "echo") {
            rule.kind = ReplyRule::Kind::Echo;
        } else if (verb == "fixed") {
            rule.kind = ReplyRule::Kind::Fixed;
            rule.result = restOf(in);
        } else if (verb == "rename") {
            rule.kind = ReplyRule::Kind::Rename;
            if (!(in >> rule.replyName)) fail("missing reply name");
            rule.result = restOf(in);
        } else if (verb == "push") {
            rule.kind = ReplyRule::Kind::PushAfter;
            if (!(in >> rule.delayMs) || rule.delayMs < 0) fail("missing or negative delay");
            if (!(in >> rule.replyName)) fail("missing push name");
            rule.result = restOf(in);
        } else if (verb == "silent") {
            rule.kind = ReplyRule::Kind::NoReply;
        } else if (verb == "battle") {
            std::string resultName;
            if (!(in >> resultName)) fail("missing battle result name");
            const auto config = restOf(in);
            if (!config) fail("missing battle configuration");
            try {
                rule.battle = std::make_shared<const BattleConfig>(ParseBattleConfig(*config));
            } catch (const std::exception& e) {
                fail(e.what());
            }
            rule.kind = ReplyRule::Kind::BattleStart;
            ReplyRule judge = rule;
            judge.kind = ReplyRule::Kind::BattleResult;
            rules[resultName] = judge;
        } else if (verb == "store") {
            const auto grants = restOf(in);
            if (!grants) fail("missing product grants");
            try {
                rule.grants = std::make_shared<const std::map<std::string, int>>(ParseGrants(*grants));
            } catch (const std::exception& e) {
                fail(e.what());
            }
            rule.kind = ReplyRule::Kind::Store;
        } else {
            fail("unknown rule '" + verb + "'");
        }
        rules[name] = rule;
    }
    return rules;
}

}  // namespace GameServer
