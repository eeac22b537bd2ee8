#pragma once
// Launcher: what the client sets up around the application before and while it starts.
//
//   Client::Launcher launcher(options);
//   if (int exit = launcher.Prepare(); exit != 0) return exit;   // one line on stderr said why
//   Engine::SceneManager::LoadScene("Startup");                  // the startup scene first
//   ... frames ...
//
// Prepare, before the first frame:
//   - the content: with the local content server, packs the sample content (LocalContent) into
//     <data>/content-server and writes the remote JSON there with the game server's address;
//     with --offline the packages go into the streaming-assets folder instead (<data>/
//     StreamingAssets/Bundles, "shipped with the application") and the content server serves
//     the remote JSON only;
//   - the servers (LocalServers): the content server (or nginx) and the reference game server
//     with sample/GameServer/rules.txt, on free loopback ports; or the outside ones named on
//     the command line, which must answer a TCP connection (else "cannot reach the content
//     server at URL" or "... the game server at HOST:PORT", exit status 1).
// When the main scene loads (before its App starts the start-up sequence) it points the
// configuration and the asset manager at the content server and selects host or offline mode
// and the packages' public key. It does no work of the game: the game reads the game server's
// address from the remote JSON and opens its channel itself. Main thread.
#include <memory>
#include <string>

#include "ClientOptions.h"
#include "launch/LocalServers.h"

namespace Client {

class Launcher {
public:
    static constexpr int PROBE_WAIT_MS = 2000;

    explicit Launcher(ClientOptions options);
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // 0 when ready; otherwise the exit status after one line on stderr.
    int Prepare();
    const std::string& ContentUrl() const { return m_contentUrl; }
    // Where the packages are cached and shipped below the data folder.
    std::string CacheRoot() const;
    std::string StreamingAssetsRoot() const;

private:
    void OnMainSceneLoaded();
    int Fail(const std::string& message) const;

    ClientOptions m_options;
    LocalServers m_servers;
    std::string m_contentUrl;
    std::string m_publicKeyPem;
    std::string m_builtinRoot;
    int m_sceneListener = 0;
};

}  // namespace Client
