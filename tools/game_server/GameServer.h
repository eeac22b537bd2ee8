#pragma once
// Reference game server: speaks the client's wire protocol for tests, benchmarks and the sample.
//
// Set-up: fill a GameServerOptions, construct, Start() (port 0 lets the OS pick; Port() tells).
// The server runs on its own thread with its own io context; Stop() (or the destructor) ends
// it. Everything a test inspects (handshakes seen, envelopes and bodies received, heartbeat
// replies) is recorded under a lock and readable from any thread (closed sessions' records are
// kept for the newest CLOSED_RECORD_WINDOW only, so a long run stays bounded); WaitUntil blocks until a
// predicate over those records holds. Push* calls may be made from any thread: they are
// handed to the server thread.
//
// Wire protocol per connection: the server sends its 9-byte handshake (type 1, public key
// little-endian) and reads the client's; then both directions are RC4-ciphered frames of a
// 4-byte little-endian length and a body, each direction with its own keystream keyed by the
// shared secret's 8 little-endian bytes. Bodies are JSON envelopes {"msg","result"} (or opaque
// bytes in raw mode).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Referee.h"
#include "network/Bytes.h"
#include "network/JProtocol.h"

namespace GameServer {

// How the server answers a request name.
struct ReplyRule {
    enum class Kind {
        Echo,          // answer under the same name with the same result
        Fixed,         // answer under the same name with `result`
        Rename,        // answer under `replyName` with `result` (or the request's result when unset)
        PushAfter,     // after `delayMs`, send `replyName`/`result`
        NoReply,       // say nothing
        BattleStart,   // start a battle of the sample game (Referee), answer under the same name
        BattleResult,  // replay and judge a reported battle (Referee)
        Store,         // verify a purchase against `grants` (Referee)
    };
    Kind kind = Kind::Echo;
    std::string replyName;
    std::optional<std::string> result;
    int delayMs = 0;
    std::shared_ptr<const BattleConfig> battle;                // BattleStart, BattleResult
    std::shared_ptr<const std::map<std::string, int>> grants;  // Store
};

// Misbehaviours for tests. Handshake faults apply to the server's handshake; the frame faults
// are sent in answer to the first frame the client sends after the handshake.
enum class Fault {
    None,
    CloseMidFrame,       // half a frame, then close the socket
    OversizedFrame,      // a frame announcing more than the client's 32,768-byte buffer
    NegativeLength,      // a frame head announcing a negative length
    WrongHandshakeType,  // handshake type byte 2
    ZeroPublicKey,       // handshake carrying public key 0
    NonJsonBody,         // a frame whose body is not JSON
    NeverHandshake,      // never send the handshake, keep the socket open
};

struct GameServerOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    int maxConnections = 256;    // connections served at once; more are closed at once
    bool rawBodies = false;      // bodies are opaque bytes and are echoed back unchanged
    int heartbeatPeriodMs = 0;   // 0: no heartbeat
    int heartbeatMissLimit = 0;  // close after this many unanswered heartbeats (0: never)
    bool byteByByte = false;     // deliver every outgoing byte in its own write
    int byteDelayMs = 1;         // pause between single-byte writes
    Fault fault = Fault::None;
    // When set, the server waits for the client's handshake and sends its own handshake and
    // this envelope's frame in one write, so both arrive in one receive.
    std::optional<Network::JProtocol> welcome;
    std::map<std::string, ReplyRule> rules;  // request name -> rule; unknown names are echoed
};

// Closed sessions whose records are kept (the newest ones); open sessions always keep theirs.
inline constexpr std::size_t CLOSED_RECORD_WINDOW = 64;

// What one connection saw, for tests.
struct SessionRecord {
    int id = 0;
    std::optional<std::uint64_t> clientPublicKey;
    Network::Bytes clientHandshake;  // the 9 bytes as received
    std::vector<Network::JProtocol> envelopes;
    std::vector<Network::Bytes> bodies;
    int heartbeatsSent = 0;
    int heartbeatReplies = 0;
    bool closed = false;
    std::string closeReason;
};

class Server {
public:
    explicit Server(GameServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts the server thread; throws std::runtime_error when binding fails.
    std::uint16_t Start();
    void Stop();
    std::uint16_t Port() const { return m_port; }

    // Sends to every session that has finished its handshake.
    void Push(const Network::JProtocol& envelope);
    // Several envelopes as frames in one write (they tend to arrive in one receive).
    void PushBatch(const std::vector<Network::JProtocol>& envelopes);
    // One envelope whose frame is written in two parts, `pauseMs` apart.
    void PushSplit(const Network::JProtocol& envelope, std::size_t firstPartBytes, int pauseMs);
    void PushBody(const Network::Bytes& body);
    // Closes every session's socket.
    void DropConnections();

    // Records of the open sessions and of the newest CLOSED_RECORD_WINDOW closed ones, oldest
    // first.
    std::vector<SessionRecord> Sessions() const;
    // Connections accepted since Start (closed ones included).
    int ConnectionCount() const;
    // Session objects still alive (open ones, and closed ones not yet let go).
    std::size_t HeldSessionCount() const;
    // Blocks until pred(sessions) holds or the timeout passes; returns whether it held.
    bool WaitUntil(const std::function<bool(const std::vector<SessionRecord>&)>& pred,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    struct Impl;

private:
    GameServerOptions m_options;
    std::uint16_t m_port = 0;
    std::unique_ptr<Impl> m_impl;
};

// Parses a reply table: one rule per line, '#' starts a comment.
//   echo NAME | fixed NAME RESULT | rename NAME NEWNAME [RESULT] | push NAME DELAY_MS NEWNAME [RESULT]
//   | silent NAME | battle START_NAME RESULT_NAME CONFIG | store NAME GRANTS
// RESULT is the rest of the line ("null" for a missing result); CONFIG and GRANTS are JSON
// (Referee.h). Throws std::runtime_error with the line number for a malformed line.
std::map<std::string, ReplyRule> ParseReplyTable(const std::string& text);

}  // namespace GameServer
