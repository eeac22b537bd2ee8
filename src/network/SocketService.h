#pragma once
// The socket layer's io context and its small pool of worker threads.
//
// Started on first use and kept for the whole process: connections come and go, the workers
// stay. Every socket completion (connect, send, receive) runs on one of these threads, under
// Engine::RunReportingUnhandled: an exception that escapes a handler is recorded as an
// unhandled exception and the worker carries on. At exit (Engine::ProcessShutdown) the
// context is stopped and the workers joined before library clean-up and static destruction;
// completions still pending then are dropped.
#include <boost/asio/io_context.hpp>

namespace Network {

class SocketService {
public:
    static constexpr int WORKER_COUNT = 2;
    static boost::asio::io_context& Context();
};

}  // namespace Network
