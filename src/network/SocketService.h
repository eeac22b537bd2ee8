#pragma once
// The socket layer's io context and its small pool of worker threads.
//
// Started on first use and kept for the whole process: connections come and go, the workers
// stay. Every socket completion (connect, send, receive) runs on one of these threads.
#include <boost/asio/io_context.hpp>

namespace Network {

class SocketService {
public:
    static constexpr int WORKER_COUNT = 2;
    static boost::asio::io_context& Context();
};

}  // namespace Network
