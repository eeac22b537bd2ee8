// game_server: the reference game server as a command-line program. See docs/GAME_SERVER.md.
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "GameServer.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

int Usage() {
    std::cerr << "usage: game_server [--host ADDR] [--port N] [--heartbeat MS] [--heartbeat-miss N]\n"
                 "                   [--rules FILE] [--raw] [--byte-by-byte] [--fault NAME]\n"
                 "                   [--welcome NAME [RESULT]]\n"
                 "faults: close-mid-frame oversized-frame negative-length wrong-handshake-type\n"
                 "        zero-public-key non-json-body never-handshake\n";
    return 2;
}

bool ParseFault(const std::string& name, GameServer::Fault& fault) {
    using GameServer::Fault;
    const std::pair<const char*, Fault> names[] = {
        {"close-mid-frame", Fault::CloseMidFrame},  {"oversized-frame", Fault::OversizedFrame},
        {"negative-length", Fault::NegativeLength}, {"wrong-handshake-type", Fault::WrongHandshakeType},
        {"zero-public-key", Fault::ZeroPublicKey},  {"non-json-body", Fault::NonJsonBody},
        {"never-handshake", Fault::NeverHandshake},
    };
    for (const auto& [text, value] : names) {
        if (name == text) {
            fault = value;
            return true;
        }
    }
    return false;
}

bool ParseInt(const std::string& text, int& out) {
    try {
        std::size_t used = 0;
        out = std::stoi(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    GameServer::GameServerOptions options;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const auto next = [&](std::string& out) {
            if (k + 1 >= argc) return false;
            out = argv[++k];
            return true;
        };
        std::string value;
        int number = 0;
        if (arg == "--host" && next(value)) {
            options.host = value;
        } else if (arg == "--port" && next(value) && ParseInt(value, number) && number >= 0 &&
                   number <= 65535) {
            options.port = static_cast<std::uint16_t>(number);
        } else if (arg == "--heartbeat" && next(value) && ParseInt(value, number) && number >= 0) {
            options.heartbeatPeriodMs = number;
        } else if (arg == "--heartbeat-miss" && next(value) && ParseInt(value, number) && number >= 0) {
            options.heartbeatMissLimit = number;
        } else if (arg == "--rules" && next(value)) {
            std::ifstream file(value);
            if (!file) {
                std::cerr << "game_server: cannot read " << value << "\n";
                return 1;
            }
            std::stringstream text;
            text << file.rdbuf();
            try {
                options.rules = GameServer::ParseReplyTable(text.str());
            } catch (const std::exception& e) {
                std::cerr << "game_server: " << value << ": " << e.what() << "\n";
                return 1;
            }
        } else if (arg == "--raw") {
            options.rawBodies = true;
        } else if (arg == "--byte-by-byte") {
            options.byteByByte = true;
        } else if (arg == "--fault" && next(value)) {
            if (!ParseFault(value, options.fault)) return Usage();
        } else if (arg == "--welcome" && next(value)) {
            Network::JProtocol welcome{value, std::nullopt};
            if (k + 1 < argc && std::string(argv[k + 1]).rfind("--", 0) != 0) welcome.result = argv[++k];
            options.welcome = welcome;
        } else {
            return Usage();
        }
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    GameServer::Server server(options);
    try {
        server.Start();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    std::cout << "game_server listening on " << options.host << ":" << server.Port() << std::endl;
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Stop();
    return 0;
}
