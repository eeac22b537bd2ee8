#include "network/TcpClient.h"

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstring>

#include "network/NetPlatform.h"
#include "network/Packer.h"
#include "network/SocketService.h"

namespace Network {

TcpClient::TcpClient(std::string channelName) : name(std::move(channelName)), msgbuff(Packer::MSG_MAX_SIZE) {
    mConnectoin.OnConnectedCallback = [this] { OnSocketConnected(); };
    mConnectoin.OnErrorCallback = [this](NetError ret, std::int32_t code, const std::string& msg) {
        OnSocketError(ret, code, msg);
    };
    mConnectoin.OnRecvDataCallback = [this](Bytes& data, std::int32_t length) {
        OnRecvPacketData(data, length);
    };
}

TcpClient::~TcpClient() {
    DetachConnection();
}

void TcpClient::DetachConnection() {
    mConnectoin.Detach();
    DisarmHandshakeWatch();
}

std::recursive_mutex& TcpClient::lock_obj() {
    // Never destroyed: socket workers may still take it while static objects are torn down.
    static auto* lock = new std::recursive_mutex();
    return *lock;
}

bool TcpClient::IsConnected() const {
    return mConnectoin.IsConnected();
}

void TcpClient::OnSocketConnected() {
    Bytes handshake(HANDSHAKE_LENGTH);
    handshake[0] = HANDSHAKE_TYPE;
    const std::uint64_t key = dH64KeyPair.getPublicKey();
    for (std::size_t k = 0; k < 8; ++k)
        handshake[1 + k] = std::uint8_t(key >> (8 * k));
    mConnectoin.SendPacket(std::move(handshake));
    // The limit counts real time on a socket timer (a time scale of 0 must not hold it); the
    // check itself runs on the main thread, where the client's lifetime is decided. A close
    // disarms the watch under its lock, so no check is posted once the close has returned.
    std::weak_ptr<int> life = m_life;
    const std::uint64_t generation = m_generation.load();
    const std::shared_ptr<HandshakeWatch> watch = m_handshakeWatch;
    std::lock_guard lock(watch->mutex);
    if (watch->timer) watch->timer->cancel();
    watch->timer = std::make_shared<boost::asio::steady_timer>(SocketService::Context());
    watch->armed = generation;
    watch->timer->expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<float>(HANDSHAKE_TIMEOUT_SECONDS)));
    watch->timer->async_wait([this, watch, life, generation](const boost::system::error_code& ec) {
        std::lock_guard watchLock(watch->mutex);
        if (ec || watch->armed != generation) return;
        watch->armed = 0;
        Platform::NextFrame([this, life, generation] {
            if (!life.expired()) CheckHandshakeAnswered(generation);  // the client may be gone
        });
    });
}

void TcpClient::DisarmHandshakeWatch() {
    std::lock_guard lock(m_handshakeWatch->mutex);
    m_handshakeWatch->armed = 0;
    if (m_handshakeWatch->timer) m_handshakeWatch->timer->cancel();
    m_handshakeWatch->timer.reset();
}

void TcpClient::CheckHandshakeAnswered(std::uint64_t generation) {
    if (m_generation.load() != generation) return;
    bool answered = false;
    {
        std::lock_guard lock(lock_obj());
        answered = _isInitDh64KeyPair;
    }
    if (!answered && mConnectoin.IsConnected()) {
        mConnectoin.ProcessTcpEvent(NetError::CONNECT_ERROR,
                                    SocketException(WSAETIMEDOUT, "the server did not answer the handshake"));
    }
}

bool TcpClient::IsHandshakeDone() const {
    std::lock_guard lock(lock_obj());
    return _isInitDh64KeyPair && _rc4CipherInput.has_value();
}

void TcpClient::OnSocketError(NetError, std::int32_t socketError, const std::string&) {
    CloseConnection("网络发生错误,code:" + SocketErrorName(socketError), false);
}

void TcpClient::OnRecvPacketData(Bytes& recv, std::int32_t recvLength) {
    std::lock_guard lock(lock_obj());
    if (recvLength < 0 || std::size_t(recvLength) > recv.size())
        throw std::out_of_range("receive length outside the buffer");
    std::size_t offset = 0;
    const auto received = static_cast<std::size_t>(recvLength);
    if (!_isInitDh64KeyPair) {
        const std::size_t take = std::min(HANDSHAKE_LENGTH - m_serverHandshake.size(), received);
        m_serverHandshake.insert(m_serverHandshake.end(), recv.begin(), recv.begin() + std::ptrdiff_t(take));
        offset = take;
        if (m_serverHandshake.size() < HANDSHAKE_LENGTH) return;
        _isInitDh64KeyPair = true;
        if (m_serverHandshake[0] != HANDSHAKE_TYPE) throw std::runtime_error("握手返回类型不是1");
        std::uint64_t serverKey = 0;
        for (std::size_t k = 0; k < 8; ++k)
            serverKey |= std::uint64_t(m_serverHandshake[1 + k]) << (8 * k);
        dH64KeyPair.SetPeerKey(serverKey);  // throws for a zero key
        _rc4CipherOutput.emplace(dH64KeyPair.getKey());
        _rc4CipherInput.emplace(dH64KeyPair.getKey());
        OnServerConnected();
        if (offset == received) return;
    }
    // A receive may hold up to a whole buffer while the start of a frame is still waiting, so
    // the bytes go in as pieces that fit; cutting out the whole frames makes room for the rest.
    while (offset < received) {
        const std::size_t room = msgbuff.size() - std::size_t(msgLength);
        const std::size_t count = std::min(room, received - offset);
        if (count == 0) throw std::runtime_error("received frame does not fit the reassembly buffer");
        // Deciphered on the way in: one pass over the bytes.
        std::uint8_t* tail = msgbuff.data() + msgLength;
        _rc4CipherInput->XORKeyStream(tail, recv.data() + offset, count);
        msgLength += static_cast<std::int32_t>(count);
        offset += count;
        UnpackFrames();
        if (!_rc4CipherInput) return;  // a body handler closed the connection
    }
}

void TcpClient::UnpackFrames() {
    // Frames are cut from a cursor and what remains moves to the front once, rather than after
    // every frame: a full buffer of small frames would otherwise be moved once per frame.
    std::int32_t cursor = 0;
    while (msgLength - cursor >= Packer::HEAD_LENGTH) {
        const std::int32_t announced = Packer::ReadLength(msgbuff.data() + cursor);
        if (announced < 0) throw std::runtime_error("negative frame length " + std::to_string(announced));
        if (announced > Packer::MSG_MAX_SIZE - Packer::HEAD_LENGTH) {
            throw std::runtime_error("frame of " + std::to_string(announced) + " bytes exceeds the " +
                                     std::to_string(Packer::MSG_MAX_SIZE) + "-byte buffer");
        }
        if (announced > msgLength - cursor - Packer::HEAD_LENGTH) break;
        const std::span<const std::uint8_t> body(msgbuff.data() + cursor + Packer::HEAD_LENGTH,
                                                 std::size_t(announced));
        cursor += Packer::HEAD_LENGTH + announced;
        OnRecvBodyAsync(body);
        if (!_rc4CipherInput) return;  // closed by a body handler: the buffer was reset
    }
    if (cursor > 0) {
        std::memmove(msgbuff.data(), msgbuff.data() + cursor, std::size_t(msgLength - cursor));
        msgLength -= cursor;
    }
}

void TcpClient::OnRecvBodyAsync(std::span<const std::uint8_t> body) {
    mRecvQueue.PushBytes(body);
}

void TcpClient::OnServerConnected() {}

void TcpClient::OpenConnection(const std::string& hostAddress, int port) {
    if (!mConnectoin.IsConnected()) {
        BeginConnect(hostAddress, port);
        return;
    }
    CloseConnection("重新连接Socket时", false);
    std::weak_ptr<int> life = m_life;
    const std::uint64_t generation = m_generation.load();
    Platform::DelayFrame(1, [this, life, generation, hostAddress, port] {
        // Dropped when the client is gone or another open came first.
        if (life.expired() || m_generation.load() != generation) return;
        BeginConnect(hostAddress, port);
    });
}

void TcpClient::BeginConnect(const std::string& hostAddress, int port) {
    DisarmHandshakeWatch();
    {
        std::lock_guard lock(lock_obj());
        msgLength = 0;
        m_serverHandshake.clear();
        _rc4CipherOutput.reset();
        _rc4CipherInput.reset();
        _isInitDh64KeyPair = false;
        ++m_generation;
    }
    OnBeforeConnect();
    mConnectoin.OpenConnection(hostAddress, port);
}

void TcpClient::CloseConnection(const std::string& code, bool exception) {
    Platform::Log(code + " -- 关闭网络连接!原状态：" + (mConnectoin.IsConnected() ? "True" : "False"));
    DisarmHandshakeWatch();
    {
        std::lock_guard lock(lock_obj());
        msgLength = 0;
        mRecvQueue.Clear();
        msendQueue.Clear();
        mConnectoin.CloseSocket();
        _rc4CipherOutput.reset();
        _rc4CipherInput.reset();
        _isInitDh64KeyPair = false;
        m_serverHandshake.clear();
    }
    if (exception)
        mConnectoin.ProcessTcpEvent(NetError::GAME_REACTIVATION, std::runtime_error("Game reactivation!"));
}

void TcpClient::SendPacket(Bytes frame, bool isImmediate) {
    if (!isImmediate) {
        msendQueue.Enqueue(std::move(frame));
        return;
    }
    std::lock_guard lock(lock_obj());
    if (_rc4CipherOutput) _rc4CipherOutput->XORKeyStream(frame.data(), frame.data(), frame.size());
    mConnectoin.SendPacket(std::move(frame));
}

}  // namespace Network
