#include "network/SocketService.h"

#include <boost/asio/executor_work_guard.hpp>
#include <thread>
#include <vector>

namespace Network {

namespace {

struct Pool {
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
    std::vector<std::thread> threads;

    Pool() {
        for (int k = 0; k < SocketService::WORKER_COUNT; ++k)
            threads.emplace_back([this] { io.run(); });
    }
};

}  // namespace

boost::asio::io_context& SocketService::Context() {
    // Never destroyed: the workers run until the process ends, so no completion can outlive
    // the io context, whatever static state is torn down at exit.
    static Pool* pool = new Pool();
    return pool->io;
}

}  // namespace Network
