#include "network/SocketService.h"

#include <openssl/crypto.h>

#include <boost/asio/executor_work_guard.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "engine/ProcessShutdown.h"
#include "engine/UnhandledException.h"

namespace Network {

namespace {

struct Pool {
    boost::asio::io_context io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work{
        io.get_executor()};
    std::vector<std::thread> threads;

    Pool() {
        // OpenSSL (the random source of key pairs and timer ids, which the workers use)
        // registers its exit-time clean-up when it is initialised for real; doing that before
        // adding the shutdown hook makes the workers stop first. (A call with no option is a
        // no-op; the error strings are a harmless option that forces the full initialisation.)
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
        for (int k = 0; k < SocketService::WORKER_COUNT; ++k)
            threads.emplace_back([this] { Work(); });
        Engine::ProcessShutdown::AddHook([this] { Stop(); });
    }

    void Work() {
        // A handler that throws leaves run(); the failure is reported and the worker goes on
        // until the context is stopped.
        while (!io.stopped())
            Engine::RunReportingUnhandled([this] { io.run(); });
        OPENSSL_thread_stop();
    }

    void Stop() {
        work.reset();
        io.stop();
        for (auto& thread : threads) {
            if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
        }
    }
};

}  // namespace

boost::asio::io_context& SocketService::Context() {
    // Never destroyed: completions may be pending at exit. The workers are stopped and joined
    // by the process shutdown hook, before OpenSSL's clean-up and static destruction.
    static Pool* pool = new Pool();
    return pool->io;
}

}  // namespace Network
