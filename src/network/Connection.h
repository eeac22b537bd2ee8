#pragma once
// One TCP socket of a secured client: address selection, a 3-second connect limit, exactly one
// receive outstanding into one reused buffer, whole and ordered sends, and one error event per
// failure.
//
// Use: set the three callbacks once, then OpenConnection / SendPacket / CloseSocket from the main
// thread (SendPacket also from socket workers). The callbacks run on socket worker threads. The
// connection closes nothing by itself on an error: its owner decides.
//
// Threads: `m_core` (socket, send queue, current attempt) is shared by the main thread and the
// socket workers and guarded by its own mutex; callbacks are made outside that mutex. The
// destructor waits for a callback in progress on another thread to return, so a callback never
// runs on a destroyed owner. Completions of a socket that has been closed or replaced end
// quietly, except a connect that the time limit cut short, which reports CONNECT_ERROR 10060.
// The bytes waiting to be written are bounded (MAX_PENDING_SEND_BYTES): a peer that stops
// reading ends in one SEND_ERROR instead of unbounded memory.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "network/Bytes.h"
#include "network/NetError.h"

namespace Network {

using OnSocketConnected = std::function<void()>;
using OnSocketError = std::function<void(NetError ret, std::int32_t socketError, const std::string& msg)>;
using OnDataReceived = std::function<void(Bytes& data, std::int32_t length)>;

class Connection {
public:
    enum class ADDRESSFAM : std::int32_t { IPv4 = 0, IPv6 = 1 };

    static constexpr float CONNECT_TIMEOUT_SECONDS = 3.0f;
    // Bytes that may wait to be written on one connection. A send past it fails the connection
    // with SEND_ERROR (WSAENOBUFS) once, as any failed send does, and drops the bytes.
    static constexpr std::size_t MAX_PENDING_SEND_BYTES = std::size_t{4} * 1024 * 1024;

    OnSocketConnected OnConnectedCallback;
    OnSocketError OnErrorCallback;
    // data is the receive buffer; its first length bytes are new. Copy what you keep.
    OnDataReceived OnRecvDataCallback;

    // The platform hook that may swap an IPv4 literal for an IPv6 address: answers
    // address + "&&" + "ipv4" or "ipv6". The default answers its input + "&&ipv4".
    std::function<std::string(const std::string&)> GetIPv6 = DefaultGetIPv6;

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void OpenConnection(const std::string& hostAddress, int port);
    bool IsConnected() const;
    void SendPacket(Bytes msgdata);
    // Bytes handed to SendPacket that the socket has not written yet (for tests).
    std::size_t PendingSendBytes() const;
    void CloseSocket();
    // Closes the socket and stops all further callbacks; waits for one in progress on another
    // thread. The destructor does the same.
    void Detach();
    // Reports e as an error event of kind ret on the calling thread: the code is e's socket
    // code when e is exactly a SocketException, -1 otherwise.
    void ProcessTcpEvent(NetError ret, const std::exception& e);

    // Address selection steps, public so that tests can drive them.
    static bool IsIPAddress(const std::string& host);
    static std::string DefaultGetIPv6(const std::string& host);
    void GetIPType(const std::string& server, std::string& newServerIp, ADDRESSFAM& ipType) const;
    // Text of the last address of family af that the name resolves to; empty when none.
    static std::string GetIPAddress(const std::string& hostName, ADDRESSFAM af);

    struct Core;

private:
    void CreateSocket(const std::string& server, int port);

    std::shared_ptr<Core> m_core;
};

}  // namespace Network
