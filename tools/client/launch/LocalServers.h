#pragma once
// LocalServers: the servers a launch on this machine talks to, on free loopback ports, for
// the length of the run: the content server (the built-in one, or nginx with --nginx) over a
// folder, and the reference game server with the sample's reply table and a heartbeat.
//
//   Client::LocalServers servers;
//   std::string contentUrl = servers.StartContent(root, useNginx, workDir, &error);  // empty: failed
//   auto port = servers.StartGameServer(sampleDir + "/GameServer/rules.txt", &error);
//
// Both run on their own threads (nginx as a child process); the destructor stops them.
// A reply table that is missing or malformed fails with the file and the line. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ContentServer {
class Server;
}
namespace GameServer {
class Server;
}
namespace Tools {
class NginxProcess;
}

namespace Client {

class LocalServers {
public:
    static constexpr int HEARTBEAT_MS = 1000;

    LocalServers();
    ~LocalServers();
    LocalServers(const LocalServers&) = delete;
    LocalServers& operator=(const LocalServers&) = delete;

    // The base URL ("http://127.0.0.1:PORT"), or empty with the reason in error.
    std::string StartContent(const std::string& root, bool useNginx, const std::string& workDir,
                             std::string* error);
    std::optional<std::uint16_t> StartGameServer(const std::string& rulesPath, std::string* error);

private:
    std::unique_ptr<ContentServer::Server> m_content;
    std::unique_ptr<Tools::NginxProcess> m_nginx;
    std::unique_ptr<GameServer::Server> m_game;
};

}  // namespace Client
