// content_server: serves a folder over HTTP for the demo.
//   content_server <root> [port] [address]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ContentServer.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: content_server <root> [port] [address]\n");
        return 2;
    }
    int port = argc > 2 ? std::atoi(argv[2]) : 8080;
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "content_server: bad port %s\n", argv[2]);
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    try {
        ContentServer::Server server(argv[1], static_cast<uint16_t>(port), argc > 3 ? argv[3] : "127.0.0.1");
        std::printf("content_server: serving %s on port %u\n", argv[1], server.Port());
        std::fflush(stdout);
        while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "content_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
