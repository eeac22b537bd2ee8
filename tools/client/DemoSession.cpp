/*
 * Runs a whole client session against servers in the same process. Begin does its setup in one
 * pass: it packs the sample content, starts both servers, writes the content server's address into
 * the application's settings, hooks the frame update and opens the game connection. What follows
 * runs in callbacks and two coroutines, one waiting for the content and one for the hot-fix
 * script. They share one State, and both the good and the failed end go through its Finish, which
 * quits the application once.
 */
#include "DemoSession.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ContentServer.h"
#include "GameServer.h"
#include "app/App.h"
#include "app/ScriptRuntimeManager.h"
#include "async/Await.h"
#include "content/AssetsManager.h"
#include "content/PatchUpdater.h"
#include "content/front/HotUpdateMsgBoxPanel.h"
#include "content/front/PackageUpdater.h"
#include "core/Logger.h"
#include "core/Observable.h"
#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/TextAsset.h"
#include "engine/Time.h"
#include "network/MainChannel.h"
#include "network/NetworkManager.h"
#include "packages/Ed25519.h"
#include "packages/PackageSystem.h"
#include "packages/Packer.h"
#include "ui/FilterWordManager.h"
#include "util/StringHelper.h"

namespace Client {

namespace {
// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Presses one to three go through; the fourth ends the session. The count is of presses, so a box
// still showing on the next update is counted again.
constexpr int kRetryLimit = 3;
}  // namespace

// Callbacks and coroutines hold a plain reference to this object, so it must stay alive as long as
// one of them can still run. It sits on the heap behind m_state, which keeps its address fixed.
struct DemoSession::State {
    DemoPaths paths;
    std::unique_ptr<ContentServer::Server> contentServer;
    std::unique_ptr<GameServer::Server> gameServer;
    Async::Task<void> startup;
    int retries = 0;
    bool succeeded = false;
    bool finished = false;

    void Fail(const std::string& why) {
        Core::Logger::LogError("demo: " + why);
        Finish();
    }
    // Several paths can end the session, for example a socket error during the delayed finish
    // after success. Only the first call quits.
    void Finish() {
        if (finished) {
            return;
        }
        finished = true;
        Engine::Application::Quit();
    }
    // 5. The start-up sequence loads the hot-fix assembly and calls its Startup; wait for the
    // script's demo work (IsDone), then quit through the quit hooks.
    void WatchHotfix() {
        // The lambda captures nothing and takes the state as a parameter: the closure is destroyed
        // when this statement ends, while parameters live in the coroutine's frame across the
        // co_await.
        [](State& state) -> Async::Task<void> {
            // One budget of 20 seconds covers both the loading of the assembly and its work.
            const double deadline = Engine::Time::realtimeSinceStartup() + 20.0;
            // The wait ends either when the script is done or when the time is up; the checks
            // after co_await tell which.
            auto handedOver = Async::WaitUntil([deadline] {
                if (Engine::Time::realtimeSinceStartup() > deadline) return true;
                if (!Core::ScriptRuntimeManager::IsLoaded()) return false;
                try {
                    // IsDone can throw while the script is not ready. That counts as not done, so
                    // a script that throws each time runs into the deadline.
                    return Core::ScriptRuntimeManager::Invoke("Hotfix.Global", "IsDone", {}, {}).AsBool();
                } catch (const std::exception&) {
                    return false;  // not started yet
                }
            });
            co_await handedOver;
            if (!Core::ScriptRuntimeManager::IsLoaded()) {
                co_return state.Fail("the hot-fix assembly did not load");
            }
            if (Engine::Time::realtimeSinceStartup() > deadline) {
                co_return state.Fail("the hot-fix assembly's work did not finish");
            }
            Core::Logger::Log("demo: hot-fix assembly ran");
            state.succeeded = true;
            Common::Observable::Delay(0.5f, [&state] { state.Finish(); });
        }(*this);
    }
};

DemoSession::DemoSession(DemoPaths paths) : m_state(std::make_unique<State>()) {
    m_state->paths = std::move(paths);
}

// This body runs before m_state is destroyed, so the connection is closed while the local game
// server still exists.
DemoSession::~DemoSession() {
    Network::NetworkManager::Main().CloseConnection("demo finished", false);
    Packages::PackageSystem::Shutdown();
}

bool DemoSession::Succeeded() const {
    return m_state->succeeded;
}

void DemoSession::Begin() {
    State& s = *m_state;
    const auto config = Startup::App::Config();
    if (!config) {
        return s.Fail("no application configuration");
    }
    const std::string channel(Startup::ToString(config->RemoteChannel));
    const std::string version = Engine::Application::version();
    const std::filesystem::path sample = s.paths.sampleDir;
    const std::filesystem::path serverRoot = std::filesystem::path(s.paths.dataDir) / "content-server";

    // 1. Pack the downloadable content as the content server would publish it.
    Packages::PackerOptions pack;
    pack.sourceRoot = (sample / "content/Assets/Bundles").string();
    pack.rulesText = ReadText(sample / "content/PackRules.txt");
    pack.outputRoot = serverRoot.string();
    pack.channel = channel;
    pack.appVersion = version;
    const auto privateKey = sample / "keys/content_ed25519.pem";
    const auto publicKey = sample / "keys/content_ed25519.pub.pem";
    std::string publicPem;
    // Both halves must be present; one file alone is ignored and a new pair is made. The public
    // half goes into the updater's settings below and has to match the key that signed the
    // packages.
    if (std::filesystem::exists(privateKey) && std::filesystem::exists(publicKey)) {
        pack.privateKeyPem = ReadText(privateKey);
        publicPem = ReadText(publicKey);
    } else {
        // No sample key on this machine: sign this run's content with a key made for it.
        std::tie(pack.privateKeyPem, publicPem) = Packages::Ed25519::GenerateKeyPair();
    }
    auto packed = Packages::Pack(pack);
    if (!packed) {
        return s.Fail("packing the sample content failed: " + packed.Error());
    }
    Core::Logger::Log("demo: packed " + std::to_string(packed->assetCount) + " assets into " +
                      std::to_string(packed->packageCount) + " packages");
    // The remote JSON, served at remoteBaseUrl + channel: the game server is up and this
    // client's version is the oldest one allowed.
    std::filesystem::create_directories(serverRoot / "remote");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the server starts. Version 1.2.0 gives {"state":0,"clientVersion":"1.2.0"}.
    std::ofstream(serverRoot / "remote" / channel) << R"({"state":0,"clientVersion":")" << version << R"("})";

    // 2. Local servers on free loopback ports.
    s.contentServer = std::make_unique<ContentServer::Server>(serverRoot.string());
    GameServer::GameServerOptions gameOptions;
    gameOptions.heartbeatPeriodMs = 1000;
    gameOptions.rules["login"] = {GameServer::ReplyRule::Kind::Fixed, "", R"({"player":"demo","level":7})",
                                  0};
    gameOptions.rules["hotfix_hello"] = {GameServer::ReplyRule::Kind::Fixed, "",
                                         R"({"greeting":"hello from the game server"})", 0};
    s.gameServer = std::make_unique<GameServer::Server>(gameOptions);
    const std::uint16_t gamePort = s.gameServer->Start();
    Core::Logger::Log("demo: content server at " + s.contentServer->BaseUrl() + ", game server on port " +
                      std::to_string(gamePort));

    // 3. The start-up content path: remote JSON, then the patch host in host mode.
    config->AssetServerUrl = s.contentServer->BaseUrl();
    auto& settings = Core::PackageUpdater::Settings();
    settings.cacheRoot = (std::filesystem::path(s.paths.dataDir) / "Bundles").string();
    settings.publicKeyPem = publicPem;
    // The AssetsManager comes from the main scene, so Begin must run after that scene is loaded.
    auto* assets = Engine::Object::FindObjectOfType<Core::AssetsManager>();
    if (!assets) {
        return s.Fail("the main scene has no AssetsManager");
    }
    assets->remoteBaseUrl = s.contentServer->BaseUrl() + "/remote/";
    // The player: press the sure button of every box the patch host shows.
    Common::Observable::OnUpdate.Add([&s] {
        auto* box =
            Core::HotUpdateMsgBoxPanel::IsShowing() ? Core::HotUpdateMsgBoxPanel::Instance() : nullptr;
        if (!box || !box->_btnSure.Get()) {
            return;
        }
        Core::Logger::Log("demo: box \"" + (box->_txtContent.Get() ? box->_txtContent->text : std::string()) +
                          "\" answered " +
                          (box->_txtSureBtnName.Get() ? box->_txtSureBtnName->text : "sure"));
        if (++s.retries > kRetryLimit) {
            return s.Fail("too many boxes; giving up");
        }
        box->_btnSure->onClick.Invoke();
    });

    // 4. The game server, at once: the hot-fix assembly talks to it from its Startup on.
    auto& main = Network::NetworkManager::Main();
    // The handler is set before the connection is opened, so that an error while connecting is
    // reported too.
    main.onError = [&s](const Network::SocketErrorInfo& error) {
        s.Fail("game server connection failed: " + error.msg);
    };
    main.OpenConnection("127.0.0.1", gamePort, [&main] {
        main.SendAndResponse(
            "login", "login", std::string(R"({"player":"demo"})"),
            [](const Engine::Json& answer) {
                Core::Logger::Log("demo: login answered " + answer.dump());
                Core::Logger::Log("demo: chat filter: " +
                                  Core::FilterWordManager::Filter("你这个笨蛋, play fair!"));
                Core::Logger::Log("demo: " + Core::StringHelper::ToLanguage("正在加载...", {}));
            },
            true);
    });

    // 3b. App::Init runs the start-up sequence (remote JSON, patch flow, assembly, SDK, entry);
    // once the content is up to date the demo reads a config table from the new packages.
    s.startup = [](State& state, Core::AssetsManager* manager) -> Async::Task<void> {
        // This wait has no time limit of its own; the deadline in WatchHotfix ends a session whose
        // content never becomes ready.
        auto ready = Async::WaitUntil([manager] { return manager->IsInitialised(); });
        co_await ready;
        auto table = Core::AssetsManager::Load<Engine::TextAsset>("TextAsset/Config/Hero");
        if (!table) co_return state.Fail("the updated packages have no TextAsset/Config/Hero");
        Core::Logger::Log("demo: resource version " + std::to_string(Core::AssetsManager::RemoteResVer()) +
                          " active; TextAsset/Config/Hero has " + std::to_string(table->bytes.size()) +
                          " bytes");
        // The handle is dropped before Unload, so this coroutine no longer holds the table when
        // its asset is released.
        table.reset();
        Core::AssetsManager::Unload("TextAsset/Config/Hero", false);
    }(s, assets);
    s.WatchHotfix();
}

}  // namespace Client
