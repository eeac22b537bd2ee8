#include "network/GameClient.h"

#include "network/NetPlatform.h"

namespace Network {

GameClient::GameClient(std::string channelName) : TcpClient(std::move(channelName)) {}

GameClient::~GameClient() {
    DetachConnection();
}

void GameClient::SetOnSocketPostErrorCallback(PostErrorHandler handler) {
    std::lock_guard lock(lock_obj());
    OnSocketPostErrorCallback = std::move(handler);
}

void GameClient::SetOnRecvPacketCallback(RecvPacketHandler handler) {
    std::lock_guard lock(lock_obj());
    OnRecvPacketCallback = std::move(handler);
}

GameClient::PostErrorHandler GameClient::GetOnSocketPostErrorCallback() const {
    std::lock_guard lock(lock_obj());
    return OnSocketPostErrorCallback;
}

GameClient::RecvPacketHandler GameClient::GetOnRecvPacketCallback() const {
    std::lock_guard lock(lock_obj());
    return OnRecvPacketCallback;
}

void GameClient::OnSocketError(NetError ret, std::int32_t socketError, const std::string& msg) {
    std::weak_ptr<int> life = LifeToken();
    const std::uint64_t generation = Generation();
    Platform::NextFrame([this, life, generation, ret, socketError, msg] {
        // An event of an earlier connection, or of a client that is gone, reaches no one.
        if (life.expired() || Generation() != generation) return;
        // Read when the step runs: a close in between detaches the handler.
        if (auto handler = GetOnSocketPostErrorCallback()) handler(ret, socketError, msg);
    });
}

void GameClient::CloseConnection(const std::string& code, bool exception) {
    SetOnSocketPostErrorCallback(nullptr);
    SetOnRecvPacketCallback(nullptr);
    TcpClient::CloseConnection(code, exception);
}

void GameClient::OnLoopUpdate() {
    const std::size_t count = std::min<std::size_t>(FRAME_MAX_SEND_MSG_COUNT, msendQueue.Count());
    for (std::size_t k = 0; k < count; ++k) {
        auto frame = msendQueue.TryDequeue();
        if (!frame) break;
        std::lock_guard lock(lock_obj());
        if (_rc4CipherOutput) _rc4CipherOutput->XORKeyStream(frame->data(), frame->data(), frame->size());
        mConnectoin.SendPacket(std::move(*frame));
    }
    // The handler is read once per step: only a close changes it, and a close also stops
    // the delivery.
    const RecvPacketHandler handler = GetOnRecvPacketCallback();
    DeliverReceived([&handler](const NetMessage& message) {
        if (handler) handler(message);
    });
}

void GameClient::OnApplicationQuit() {
    CloseConnection("程序退出", false);
}

}  // namespace Network
