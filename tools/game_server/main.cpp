// game_server: the reference game server as a command-line program. See docs/GAME_SERVER.md.
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "GameServer.h"
#include "OptionParser.h"

namespace {

// Written by the signal handler and polled by main; volatile sig_atomic_t is a type the language
// lets a handler assign.
volatile std::sig_atomic_t g_stop = 0;

// Just sets the flag, because stopping a server means locking and joining threads, which a signal
// handler must not do.
void OnSignal(int) {
    g_stop = 1;
}

// Writes fault only on an exact, case-sensitive match; otherwise it returns false and leaves the
// value alone. Fault::None has no name here, since leaving the option out already means no fault.
// A new name belongs in the help epilog in main too.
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

}  // namespace

int main(int argc, char** argv) {
    GameServer::GameServerOptions options;
    std::string rulesPath, faultName, welcomeName;
    std::optional<std::string> welcomeResult;
    Tools::OptionParser parser("game_server", "The reference game server (see docs/GAME_SERVER.md).");
    // The options are bound to the fields of options and to the locals above, so these must
    // outlive the Parse call.
    parser.Address("--host", "ADDR", "address to bind (0.0.0.0: every interface)", options.host)
        .Port("--port", "port to listen on (0: any free one)", options.port)
        .Integer("--heartbeat", "MS", "heartbeat period in milliseconds (0: none)", 0, 86400000,
                 options.heartbeatPeriodMs)
        .Integer("--heartbeat-miss", "N", "close after N unanswered heartbeats (0: never)", 0, 1000000,
                 options.heartbeatMissLimit)
        .Integer("--max-connections", "N", "connections served at once; more are closed at once", 1, 100000,
                 options.maxConnections)
        .Text("--rules", "FILE", "reply table (see tools/game_server/sample_rules.txt)", rulesPath)
        .Flag("--raw", "bodies are opaque bytes, echoed back unchanged", options.rawBodies)
        .Flag("--byte-by-byte", "deliver every outgoing byte in its own write", options.byteByByte)
        .Custom("--fault", "NAME", "misbehave on purpose (faults below)", "",
                [&](std::string_view value) -> std::optional<std::string> {
                    // For this callback nullopt means the value was accepted, and a string is the
                    // error message. ParseFault has stored the fault by then.
                    if (ParseFault(std::string(value), options.fault)) return std::nullopt;
                    return "wants a fault name (see --help), got '" + std::string(value) + "'";
                })
        .Text("--welcome", "NAME", "envelope sent with the handshake", welcomeName)
        .OptionalSecond("--welcome", "RESULT", welcomeResult)
        .Epilog(
            "faults: close-mid-frame oversized-frame negative-length wrong-handshake-type\n"
            "        zero-public-key non-json-body never-handshake");
    // A returned value is the exit code to end with; an empty optional means carry on.
    if (auto exit = parser.Parse(argc, argv)) return *exit;
    // Built after parsing, since the name and its optional result arrive separately. Without a
    // second word the result stays unset, which is not the same as an empty string.
    if (!welcomeName.empty()) options.welcome = Network::JProtocol{welcomeName, welcomeResult};
    if (!rulesPath.empty()) {
        if (auto error = Tools::CheckFile("rules file", rulesPath)) {
            std::cerr << "game_server: " << *error << "\n";
            return 1;
        }
        std::ifstream file(rulesPath);
        std::stringstream text;
        text << file.rdbuf();
        // The table is parsed before the server exists, so a malformed line ends the program with
        // status 1 and no port is opened.
        try {
            options.rules = GameServer::ParseReplyTable(text.str());
        } catch (const std::exception& e) {
            std::cerr << "game_server: " << rulesPath << ": " << e.what() << "\n";
            return 1;
        }
    }

    // Installed before Start, so a signal during start-up is remembered and the wait loop below
    // ends at once.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    GameServer::Server server(options);
    try {
        server.Start();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    // Prints server.Port() instead of options.port, which may be 0 when the system picks the port.
    // std::endl flushes, so a script reading the output through a pipe sees the line immediately.
    std::cout << "game_server listening on " << options.host << ":" << server.Port() << std::endl;
    // The server works on its own thread, so main just checks the flag, and shutdown begins within
    // about 100 ms of a signal.
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Stop();
    return 0;
}
