#pragma once
// A TcpClient that moves error events to the main thread and, once per frame, sends up to
// FRAME_MAX_SEND_MSG_COUNT queued frames and delivers every received message.
//
// Threads: OnSocketError may run on any thread and posts to the next frame; OnLoopUpdate and
// the handlers run on the main thread. The two handler fields are written from socket workers
// (when a handshake completes) and the main thread, so they are read and written under lock_obj.
#include <functional>

#include "network/TcpClient.h"

namespace Network {

class GameClient : public TcpClient {
public:
    static constexpr int FRAME_MAX_SEND_MSG_COUNT = 3;

    using PostErrorHandler = std::function<void(NetError, std::int32_t, const std::string&)>;
    using RecvPacketHandler = std::function<void(const NetMessage&)>;

    explicit GameClient(std::string channelName);
    ~GameClient() override;

    void OnSocketError(NetError ret, std::int32_t socketError, const std::string& msg) override;
    void CloseConnection(const std::string& code, bool exception) override;

    void OnLoopUpdate();
    void OnApplicationQuit();

    void SetOnSocketPostErrorCallback(PostErrorHandler handler);
    void SetOnRecvPacketCallback(RecvPacketHandler handler);
    PostErrorHandler GetOnSocketPostErrorCallback() const;
    RecvPacketHandler GetOnRecvPacketCallback() const;

private:
    PostErrorHandler OnSocketPostErrorCallback;  // under lock_obj
    RecvPacketHandler OnRecvPacketCallback;      // under lock_obj
};

}  // namespace Network
