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
    ~Pool() {
        work.reset();
        io.stop();
        for (auto& thread : threads)
            thread.join();
    }
};

}  // namespace

boost::asio::io_context& SocketService::Context() {
    // Lives until exit; thread-safe initialisation.
    static Pool pool;
    return pool.io;
}

}  // namespace Network
