/*
 * Readies content and servers before the first frame, then hands the results to the application
 * when its main scene loads. Prepare packs the sample content, checks or starts the servers and
 * stores the content URL, public key and built-in root in members; OnMainSceneLoaded copies those
 * members into the configuration, the package updater's settings and the asset manager. Prepare
 * therefore has to succeed before that scene loads, and the launcher must still exist then,
 * because its destructor removes the listener.
 */
#include "launch/Launcher.h"

#include <cstdio>
#include <filesystem>

#include "ServerProbe.h"
#include "app/App.h"
#include "app/AppConfig.h"
#include "content/AssetsManager.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "launch/LocalContent.h"
#include "patchhost/PackageUpdater.h"

namespace Client {

namespace fs = std::filesystem;

Launcher::Launcher(ClientOptions options) : m_options(std::move(options)) {}

Launcher::~Launcher() {
    if (m_sceneListener) Engine::SceneManager::RemoveSceneLoadedListener(m_sceneListener);
}

// Returns the exit status so that Prepare can report and leave in a single return statement.
int Launcher::Fail(const std::string& message) const {
    std::fprintf(stderr, "qov_client: %s\n", message.c_str());
    return EXIT_FAILED;
}

std::string Launcher::CacheRoot() const {
    return (fs::path(m_options.dataDir) / "Bundles").string();
}

std::string Launcher::StreamingAssetsRoot() const {
    return (fs::path(m_options.dataDir) / "StreamingAssets").string();
}

int Launcher::Prepare() {
    std::string error;
    const auto config = Startup::AppConfig::Load("AppConfig", &error);
    if (!config) return Fail("the application configuration cannot be read: " + error);
    const std::string channel(Startup::ToString(config->RemoteChannel));
    const std::string version = Engine::Application::version();
    std::error_code made;
    fs::create_directories(m_options.dataDir, made);
    if (made) return Fail("the data folder " + m_options.dataDir + " cannot be made: " + made.message());

    LocalContent content(m_options.sampleDir, channel, version);
    // Offline packing happens before the content URL is looked at, so offline mode has its
    // packages and key whether the content server is local or outside.
    if (m_options.offline) {
        // Shipped with the application: the packages in the streaming-assets folder.
        const std::string shipped = (fs::path(StreamingAssetsRoot()) / "Bundles").string();
        if (!content.PackForShipping(shipped, &error)) return Fail(error);
        m_builtinRoot = content.PackedFolder();
        m_publicKeyPem = content.PublicKeyPem();
    }

    // Only registered here. The callback reads the members when "Main" loads, so the values set
    // further down are in place by then.
    m_sceneListener = Engine::SceneManager::AddSceneLoadedListener(
        [this](const Engine::Scene& scene, Engine::LoadSceneMode) {
            if (scene.name == "Main") OnMainSceneLoaded();
        });
    if (m_options.contentUrl) {
        const auto url = Tools::ParseHttpUrl(*m_options.contentUrl);
        // An empty string means the server could be reached; otherwise the text is the reason
        // shown to the user.
        if (const std::string why = Tools::TcpReachable(url->host, url->port, PROBE_WAIT_MS); !why.empty())
            return Fail("cannot reach the content server at " + *m_options.contentUrl + " (" + why + ")");
        m_contentUrl = "http://" + url->host + ":" + std::to_string(url->port) + url->path;
        // That server's remote JSON names the game server. Its packages are checked with the
        // sample's key when there is one, else with the built-in key.
        if (!m_options.offline) m_publicKeyPem = content.SamplePublicKeyPem();
        return 0;
    }

    // The local content server's folder: the packages (host mode) and the remote JSON.
    const std::string serverRoot = (fs::path(m_options.dataDir) / "content-server").string();
    if (!m_options.offline) {
        if (!content.PackForServer(serverRoot, &error)) return Fail(error);
        m_publicKeyPem = content.PublicKeyPem();
    }
    std::string gameServer;
    if (m_options.gameServer) {
        const auto& address = *m_options.gameServer;
        gameServer = address.host + ":" + std::to_string(address.port);
        // Checked before any local server starts, so a wrong address fails early.
        if (const std::string why = Tools::TcpReachable(address.host, address.port, PROBE_WAIT_MS);
            !why.empty())
            return Fail("cannot reach the game server at " + gameServer + " (" + why + ")");
    }
    m_contentUrl = m_servers.StartContent(serverRoot, m_options.nginx,
                                          (fs::path(m_options.dataDir) / "nginx").string(), &error);
    if (m_contentUrl.empty()) return Fail(error);
    if (!m_options.gameServer) {
        // The port is known only once the server runs, which is why the remote JSON that carries
        // the address is written after this step.
        const auto port = m_servers.StartGameServer(
            (fs::path(m_options.sampleDir) / "GameServer" / "rules.txt").string(), &error);
        if (!port) return Fail(error);
        gameServer = "127.0.0.1:" + std::to_string(*port);
    }
    if (!content.WriteRemoteJson(serverRoot, gameServer, &error)) return Fail(error);

    return 0;
}

// Runs at each load of "Main", so loading that scene again applies the same values again.
void Launcher::OnMainSceneLoaded() {
    auto config = Startup::App::Config();
    if (!config) return;  // App reports its own configuration error
    config->AssetServerUrl = m_contentUrl;
    // Offline turns hot update off and relies on builtinRoot; in host mode builtinRoot stays
    // empty.
    config->isHotUpdate = !m_options.offline;
    auto& settings = Core::PackageUpdater::Settings();
    settings.cacheRoot = CacheRoot();
    settings.builtinRoot = m_builtinRoot;
    settings.publicKeyPem = m_publicKeyPem;  // empty: the built-in key
    // The "remote" folder matches the one WriteRemoteJson fills, where the file is named after the
    // channel.
    if (auto* assets = Engine::Object::FindObjectOfType<Core::AssetsManager>())
        assets->remoteBaseUrl = m_contentUrl + "/remote/";
}

}  // namespace Client
