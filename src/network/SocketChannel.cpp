/*
 * Adds address memory, error reporting and a per-frame hook to GameClient. OpenConnection stores
 * the callback and starts the connect; once the handshake is done OnServerConnected installs the
 * hook and handlers and schedules that callback. Failures meet in OnError, which closes the
 * channel before telling the owner. The callback and hook fields are guarded by lock_obj, which is
 * recursive because OnServerConnected is called with it already held.
 */
#include "network/SocketChannel.h"

#include "network/Packer.h"

namespace Network {

SocketChannel::SocketChannel(std::string channelName) : GameClient(std::move(channelName)) {}

SocketChannel::~SocketChannel() {
    // The connection's callbacks and the frame hook capture this, so both are cut off while the
    // members they use still exist.
    DetachConnection();
    Unhook();
}

void SocketChannel::OpenConnection(const std::string& hostAddress, int port, ConnectedCallback onConnected) {
    if (!Platform::IsReachable()) {
        OnError(NetError::CONNECT_ERROR, WSAENETUNREACH, "网络连接异常");
        return;
    }
    {
        std::lock_guard lock(lock_obj());
        // Copied, not moved, because the same callback is stored again after the base call.
        _onConnected = onConnected;
    }
    _ip = hostAddress;
    _port = port;
    GameClient::OpenConnection(hostAddress, port);
    // Opening a connected channel closes it first, which clears the callback: keep the new one
    // for the reopen that follows.
    std::lock_guard lock(lock_obj());
    _onConnected = std::move(onConnected);
}

void SocketChannel::Reconnection(ConnectedCallback onReconnected) {
    CloseConnection("Reconnection", false);
    // Before any OpenConnection there is no address, so this only closes.
    if (!_ip.empty() && _port > 0) OpenConnection(_ip, _port, std::move(onReconnected));
}

void SocketChannel::OnSend(const std::uint8_t* bytes, std::size_t length, bool isImmediate) {
    if (!IsConnected()) {
        OnError(NetError::SEND_ERROR, WSAENOTCONN, "网络未连接");
        return;
    }
    if (m_recordBodies) m_record.AddBytes(ChannelRecordKind::Sent, bytes, length);
    SendPacket(Packer::Pack(bytes, length), isImmediate);
}

void SocketChannel::OnSend(const Bytes& bytes, bool isImmediate) {
    OnSend(bytes.data(), bytes.size(), isImmediate);
}

void SocketChannel::OnBeforeConnect() {
    // Until the handshake completes, failures of the connect phase still close the channel and
    // reach onError.
    SetOnSocketPostErrorCallback(
        [this](NetError e, std::int32_t code, const std::string& msg) { OnError(e, code, msg); });
}

void SocketChannel::OnServerConnected() {
    Platform::Log("服务器连接成功");
    ConnectedCallback connected;
    {
        std::lock_guard lock(lock_obj());
        // The flag keeps a second handshake from adding another hook, whose handle would overwrite
        // the first.
        if (!m_hooked) {
            m_updateHook = Platform::AddUpdateHook([this] { OnLoopUpdate(); });
            m_hooked = true;
        }
        connected = _onConnected;
    }
    SetOnRecvPacketCallback([this](const NetMessage& message) { OnRecv(message); });
    SetOnSocketPostErrorCallback(
        [this](NetError e, std::int32_t code, const std::string& msg) { OnError(e, code, msg); });
    if (connected) {
        std::weak_ptr<int> life = LifeToken();
        const std::uint64_t generation = Generation();
        Platform::DelayFrame(3, [this, life, generation, connected] {
            // Life is tested first, since Generation() reads the object. A callback scheduled in
            // generation 5 is dropped if a new connect has made it 6 within the 3 frames.
            if (life.expired() || Generation() != generation) return;
            connected();
        });
    }
}

void SocketChannel::OnRecv(const NetMessage& message) {
    if (m_recordBodies) {
        if (const auto* body = std::get_if<Bytes>(&message))
            m_record.AddBytes(ChannelRecordKind::Received, body->data(), body->size());
    }
    if (OnRecvBytes) OnRecvBytes(message);
}

void SocketChannel::Unhook() {
    std::lock_guard lock(lock_obj());
    // Clearing the flag makes repeated calls harmless, as when the destructor follows a close.
    if (m_hooked) Platform::RemoveUpdateHook(m_updateHook);
    m_hooked = false;
}

void SocketChannel::CloseConnection(const std::string& code, bool exception) {
    Unhook();
    {
        std::lock_guard lock(lock_obj());
        _onConnected = nullptr;
    }
    GameClient::CloseConnection(code, exception);
}

void SocketChannel::OnError(NetError netError, std::int32_t socketError, const std::string& msg) {
    // Passing false keeps this close from raising a GAME_REACTIVATION error of its own.
    CloseConnection(name + ": OnSocketPostError(" + NetErrorName(netError) + ", " +
                        SocketErrorName(socketError) + ", " + msg + ")",
                    false);
    // Comes last, so a handler that reopens the channel is not undone by the close above.
    if (onError) onError(SocketErrorInfo{netError, socketError, msg, this});
}

}  // namespace Network
