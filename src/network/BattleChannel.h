#pragma once
// A channel whose bodies are opaque bytes; the hotfix assembly sets OnRecvBytes and sends with
// OnSend. Received messages are Bytes alternatives of NetMessage.
#include "network/SocketChannel.h"

namespace Network {

class BattleChannel : public SocketChannel {
public:
    explicit BattleChannel(std::string channelName) : SocketChannel(std::move(channelName)) {}
    ~BattleChannel() override { DetachConnection(); }
};

}  // namespace Network
