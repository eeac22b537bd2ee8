// content_server: serves a folder over HTTP for the demo (see docs/TOOLS.md).
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "ContentServer.h"
#include "OptionParser.h"

namespace {
// The handler only sets this flag, since very little is allowed inside a signal handler; the loop
// in main polls it.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    std::string root;
    std::uint16_t port = 8080;
    std::string address = "127.0.0.1";
    ContentServer::Limits limits;
    Tools::OptionParser parser("content_server",
                               "Serves the files below ROOT over HTTP (GET, HEAD, byte ranges).");
    parser.Port("--port", "port to listen on (0: any free one)", port)
        .Address("--address", "ADDR", "address to bind (0.0.0.0: every interface)", address)
        .Integer("--max-connections", "N", "connections served at once; more are closed at once", 1, 100000,
                 limits.maxConnections)
        .Number("--header-timeout", "S", "seconds a request may take to arrive before it is dropped", 0.01,
                3600, limits.headerTimeoutSeconds)
        .Positional("ROOT", "folder to serve (must exist)", root);
    if (auto exit = parser.Parse(argc, argv)) return *exit;
    if (auto error = Tools::CheckFolder("content folder", root)) {
        std::fprintf(stderr, "content_server: %s\n", error->c_str());
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    try {
        ContentServer::Server server(root, port, address, limits);
        std::printf("content_server: serving %s on %s:%u\n", root.c_str(), address.c_str(), server.Port());
        std::fflush(stdout);
        while (!g_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "content_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
