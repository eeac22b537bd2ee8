#pragma once
// The secured client: one Connection, the 9-byte key-exchange handshake, one RC4 state per
// direction, frame reassembly in a 32,768-byte buffer, and a receive and a send queue.
//
// Threads: OnSocketConnected, OnRecvPacketData (with OnRecvBodyAsync) and OnServerConnected run
// on socket workers; the rest on the main thread. lock_obj(), one re-entrant lock for every
// client of the process, serialises receive processing, each ciphering of outgoing bytes with
// its hand-over to the socket, and the reset in CloseConnection. mRecvQueue and msendQueue are
// shared between threads and atomic per operation.
//
// The server's handshake may arrive split across receives and with ciphered bytes behind it in
// the same receive: the first 9 bytes are gathered, everything after them is deciphered and kept.
// A frame announcing more than the buffer holds, or a negative length, fails the receive
// (RECV_ERROR); nothing is ever read or written outside a buffer.
//
// Receive path: received bytes are deciphered on their way into the reassembly buffer, each
// whole frame's body is passed to OnRecvBodyAsync as a view into that buffer (no copy), and
// messages reach the main thread in batches through a ReceiveQueue that recycles their
// storage, so the steady state allocates nothing per message.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/steady_timer.hpp>
#include <span>

#include "network/ConcurrentQueue.h"
#include "network/Connection.h"
#include "network/DH64KeyPair.h"
#include "network/NetMessage.h"
#include "network/RC4Cipher.h"
#include "network/ReceiveQueue.h"

namespace Network {

class TcpClient {
public:
    static constexpr std::size_t HANDSHAKE_LENGTH = 9;
    static constexpr std::uint8_t HANDSHAKE_TYPE = 1;
    // A server that accepts the connection but never sends its handshake is given this long
    // (real time, whatever the time scale) before the attempt fails with CONNECT_ERROR 10060.
    static constexpr float HANDSHAKE_TIMEOUT_SECONDS = 3.0f;

    explicit TcpClient(std::string channelName);
    virtual ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    std::string name;

    virtual void OnSocketConnected();
    virtual void OnSocketError(NetError ret, std::int32_t socketError, const std::string& msg);
    virtual void OnRecvPacketData(Bytes& recv, std::int32_t recvLength);
    // body is a view into the reassembly buffer, valid only during the call.
    virtual void OnRecvBodyAsync(std::span<const std::uint8_t> body);
    virtual void OnServerConnected();
    virtual void OpenConnection(const std::string& hostAddress, int port);
    virtual void CloseConnection(const std::string& code, bool exception);

    bool IsConnected() const;
    // frame is a whole frame: ciphered and handed to the socket at once, or queued plain.
    void SendPacket(Bytes frame, bool isImmediate);

    static std::recursive_mutex& lock_obj();

    // For tests and tools: the key pair's public key and the queued frame count.
    std::uint64_t PublicKey() const { return dH64KeyPair.getPublicKey(); }
    std::size_t QueuedSendCount() const { return msendQueue.Count(); }
    std::size_t QueuedRecvCount() const { return mRecvQueue.Count(); }
    // Main thread: hands every received message to fn in arrival order (see ReceiveQueue).
    template <class Fn>
    std::size_t DeliverReceived(Fn&& fn) {
        return mRecvQueue.Deliver(std::forward<Fn>(fn));
    }
    bool IsHandshakeDone() const;
    Connection& GetConnection() { return mConnectoin; }

protected:
    // Called on the main thread right before each connect starts.
    virtual void OnBeforeConnect() {}
    // Stops callbacks from the socket layer; every concrete class calls it first in its
    // destructor so that no callback reaches a half-destroyed object.
    void DetachConnection();
    // Changes at every connect: steps posted for an earlier connection check it and drop out.
    std::uint64_t Generation() const { return m_generation.load(); }
    // Liveness token for steps posted to later frames (main thread).
    std::weak_ptr<int> LifeToken() const { return m_life; }

    Connection mConnectoin;
    std::int32_t msgLength = 0;
    Bytes msgbuff;
    ReceiveQueue mRecvQueue;
    ConcurrentQueue<Bytes> msendQueue;
    DH64KeyPair dH64KeyPair;
    std::optional<RC4Cipher> _rc4CipherOutput;
    std::optional<RC4Cipher> _rc4CipherInput;
    bool _isInitDh64KeyPair = false;

private:
    void BeginConnect(const std::string& hostAddress, int port);
    // Main thread, when the handshake limit has passed: fails the attempt if no answer came.
    void CheckHandshakeAnswered(std::uint64_t generation);
    void DisarmHandshakeWatch();

    // The real-time handshake limit of the current connection; shared by the worker that arms
    // it, its timer's completion and the main thread that disarms it, under its mutex.
    struct HandshakeWatch {
        std::mutex mutex;
        std::uint64_t armed = 0;  // generation being watched, 0 for none
        std::shared_ptr<boost::asio::steady_timer> timer;
    };
    std::shared_ptr<HandshakeWatch> m_handshakeWatch = std::make_shared<HandshakeWatch>();
    // Cuts every whole frame off the front of msgbuff; under lock_obj.
    void UnpackFrames();

    Bytes m_serverHandshake;  // gathered handshake bytes; under lock_obj
    std::atomic<std::uint64_t> m_generation{0};
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

}  // namespace Network
