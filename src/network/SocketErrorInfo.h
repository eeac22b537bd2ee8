#pragma once
// What a channel reports to its error handler, after it has closed itself.
#include <cstdint>
#include <string>

#include "network/NetError.h"

namespace Network {

class SocketChannel;

struct SocketErrorInfo {
    NetError netError = NetError::CONNECT_ERROR;
    std::int32_t socketError = NOT_A_SOCKET_ERROR;
    std::string msg;
    SocketChannel* channel = nullptr;
};

}  // namespace Network
