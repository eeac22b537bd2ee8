/*
 * Starts the two local servers and turns their different ways of failing, a state to query for
 * nginx and an exception for the others, into an empty result with the reason in error. A started
 * server is held in a member, so it runs no longer than this object.
 */
#include "launch/LocalServers.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ContentServer.h"
#include "GameServer.h"
#include "NginxProcess.h"

namespace Client {

// Defined here rather than in the header because the unique_ptr members need the complete server
// types to delete them.
LocalServers::LocalServers() = default;

LocalServers::~LocalServers() {
    if (m_game) m_game->Stop();
}

std::string LocalServers::StartContent(const std::string& root, bool useNginx, const std::string& workDir,
                                       std::string* error) {
    if (useNginx) {
        m_nginx = std::make_unique<Tools::NginxProcess>(root, workDir);
        if (!m_nginx->Running()) {
            *error = m_nginx->StartError();
            // The reason has to be copied out before this reset frees the object that gave it.
            m_nginx.reset();
            return {};
        }
        return m_nginx->BaseUrl();
    }
    try {
        m_content = std::make_unique<ContentServer::Server>(root);
    } catch (const std::exception& e) {
        *error = std::string("the content server did not start: ") + e.what();
        return {};
    }
    return m_content->BaseUrl();
}

std::optional<std::uint16_t> LocalServers::StartGameServer(const std::string& rulesPath, std::string* error) {
    std::ifstream file(rulesPath, std::ios::binary);
    if (!file) {
        *error = "the game server's reply table " + rulesPath + " cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    GameServer::GameServerOptions options;
    options.heartbeatPeriodMs = HEARTBEAT_MS;
    try {
        options.rules = GameServer::ParseReplyTable(text.str());
        m_game = std::make_unique<GameServer::Server>(options);
        return m_game->Start();
    } catch (const std::exception& e) {
        *error = rulesPath + ": " + e.what();
        // If Start throws, m_game is already set; without the reset the destructor would call Stop
        // on a server that never started.
        m_game.reset();
        return std::nullopt;
    }
}

}  // namespace Client
