#pragma once
// A channel to a game server: remembers the address for Reconnection, checks reachability
// before opening, frames outgoing bodies, installs its per-frame step and handlers when the
// handshake completes, and reports errors as SocketErrorInfo after closing itself.
//
// Main thread: OpenConnection, Reconnection, OnSend, CloseConnection, onError and the connected
// callback. Errors of the connect phase (refused, timed out, a bad handshake reply) also close
// the channel and reach onError, so a channel opened to a dead server always tells its owner.
// The connected callback runs on the main thread 3 frames after the handshake completes.
#include <functional>
#include <string>

#include "network/ChannelRecord.h"
#include "network/GameClient.h"
#include "network/NetPlatform.h"
#include "network/SocketErrorInfo.h"

namespace Network {

class SocketChannel : public GameClient {
public:
    using ConnectedCallback = std::function<void()>;

    ~SocketChannel() override;

    void OpenConnection(const std::string& hostAddress, int port, ConnectedCallback onConnected);
    void Reconnection(ConnectedCallback onReconnected);
    // Sends one body as one frame; reports SEND_ERROR 10057 when not connected.
    void OnSend(const Bytes& bytes, bool isImmediate);
    void OnSend(const std::uint8_t* bytes, std::size_t length, bool isImmediate);

    void OnServerConnected() override;
    void CloseConnection(const std::string& code, bool exception) override;
    using GameClient::OpenConnection;

    std::function<void(const NetMessage&)> OnRecvBytes;
    std::function<void(const SocketErrorInfo&)> onError;

    // Network failures end here (main thread): close, then tell onError.
    void OnError(NetError netError, std::int32_t socketError, const std::string& msg);

    // The address of the last OpenConnection and the channel's last messages (main thread).
    const std::string& Address() const { return _ip; }
    std::int32_t Port() const { return _port; }
    const ChannelRecord& Record() const { return m_record; }

protected:
    explicit SocketChannel(std::string channelName);
    void OnBeforeConnect() override;
    void OnRecv(const NetMessage& message);

    std::string _ip;
    std::int32_t _port = 0;
    ChannelRecord m_record;
    bool m_recordBodies = true;  // opaque bodies; the main channel records envelopes instead

private:
    void Unhook();

    ConnectedCallback _onConnected;         // under lock_obj: read by the worker that completes the handshake
    Platform::HookHandle m_updateHook = 0;  // under lock_obj
    bool m_hooked = false;                  // under lock_obj
};

}  // namespace Network
