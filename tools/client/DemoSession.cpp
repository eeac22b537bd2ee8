#include "DemoSession.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ContentServer.h"
#include "GameServer.h"
#include "app/App.h"
#include "async/Await.h"
#include "content/FsmManager.h"
#include "content/PatchEventMessageDefine.h"
#include "content/PatchUpdater.h"
#include "core/EventManager.h"
#include "core/Logger.h"
#include "core/Observable.h"
#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Resources.h"
#include "engine/TextAsset.h"
#include "network/MainChannel.h"
#include "network/NetworkManager.h"
#include "packages/PackageSystem.h"
#include "packages/Packer.h"
#include "ui/FilterWordManager.h"
#include "util/StringHelper.h"

namespace Client {

namespace {
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The behaviour the patch flow runs its routines on.
class PatchHost final : public Engine::Behaviour {};

constexpr int kRetryLimit = 3;
constexpr const char* kPublicKeyResource = "ContentPublicKey.pem";
}  // namespace

struct DemoSession::State {
    DemoPaths paths;
    std::unique_ptr<ContentServer::Server> contentServer;
    std::unique_ptr<GameServer::Server> gameServer;
    std::shared_ptr<Packages::InitializationOperation> init;
    int retries = 0;
    bool succeeded = false;
    bool finished = false;

    void Fail(const std::string& why) {
        Core::Logger::LogError("demo: " + why);
        Finish();
    }
    void Finish() {
        if (finished) {
            return;
        }
        finished = true;
        Engine::Application::Quit();
    }
    bool Retry(Core::EPatchOperation operation, const char* what) {
        if (++retries > kRetryLimit) {
            Fail(std::string(what) + " failed " + std::to_string(kRetryLimit) + " times; giving up");
            return false;
        }
        Core::PatchUpdater::HandleOperation(operation);
        return true;
    }
};

DemoSession::DemoSession(DemoPaths paths) : m_state(std::make_unique<State>()) {
    m_state->paths = std::move(paths);
}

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
    // The sample content is signed with the key pair that scripts/make-sample-keys.sh makes; the
    // client checks it with the public key that the same script puts in the built-in resources.
    const auto privateKey = sample / "keys/content_ed25519.pem";
    if (!std::filesystem::exists(privateKey)) {
        return s.Fail("no signing key " + privateKey.string() + ": run scripts/make-sample-keys.sh");
    }
    const auto publicKey = Engine::Resources::LoadTextAsset(kPublicKeyResource);
    if (!publicKey) {
        return s.Fail(std::string("no built-in resource ") + kPublicKeyResource +
                      ": run scripts/make-sample-keys.sh");
    }
    pack.privateKeyPem = ReadText(privateKey);
    auto packed = Packages::Pack(pack);
    if (!packed) {
        return s.Fail("packing the sample content failed: " + packed.Error());
    }
    Core::Logger::Log("demo: packed " + std::to_string(packed->assetCount) + " assets into " +
                      std::to_string(packed->packageCount) + " packages");

    // 2. Local servers on free loopback ports.
    s.contentServer = std::make_unique<ContentServer::Server>(serverRoot.string());
    GameServer::GameServerOptions gameOptions;
    gameOptions.heartbeatPeriodMs = 1000;
    gameOptions.rules["login"] = {GameServer::ReplyRule::Kind::Fixed, "", R"({"player":"demo","level":7})",
                                  0};
    s.gameServer = std::make_unique<GameServer::Server>(gameOptions);
    const std::uint16_t gamePort = s.gameServer->Start();
    Core::Logger::Log("demo: content server at " + s.contentServer->BaseUrl() + ", game server on port " +
                      std::to_string(gamePort));

    // 3. The patch flow in host mode.
    Packages::InitializeParameters init;
    init.mode = Packages::EPlayMode::Host;
    init.cacheRoot = (std::filesystem::path(s.paths.dataDir) / "Bundles").string();
    init.hostServer = s.contentServer->BaseUrl() + "/" + channel + "/" + version + "/Android";
    init.publicKeyPem = publicKey->text();
    s.init = Packages::PackageSystem::Initialize(init);

    using Messages = Core::PatchEventMessageDefine;
    using Core::EPatchOperation;
    Core::EventManager::AddListener<Messages::FoundUpdateFiles>(
        Core::EventListener::For<Messages::FoundUpdateFiles>([](const Messages::FoundUpdateFiles& m) {
            Core::Logger::Log("demo: downloading " + std::to_string(m.TotalCount) + " files, " +
                              std::to_string(m.TotalSizeBytes) + " bytes");
            Core::PatchUpdater::HandleOperation(EPatchOperation::BeginDownloadWebFiles);
        }));
    Core::EventManager::AddListener<Messages::StaticVersionUpdateFailed>(
        Core::EventListener::For<Messages::StaticVersionUpdateFailed>(
            [&s](const auto&) { s.Retry(EPatchOperation::TryUpdateStaticVersion, "the version update"); }));
    Core::EventManager::AddListener<Messages::PatchManifestUpdateFailed>(
        Core::EventListener::For<Messages::PatchManifestUpdateFailed>(
            [&s](const auto&) { s.Retry(EPatchOperation::TryUpdatePatchManifest, "the manifest update"); }));
    Core::EventManager::AddListener<Messages::WebFileDownloadFailed>(
        Core::EventListener::For<Messages::WebFileDownloadFailed>(
            [&s](const auto&) { s.Retry(EPatchOperation::TryDownloadWebFiles, "the download"); }));

    auto* host = Engine::GameObject::Create("PatchHost");
    Engine::Object::DontDestroyOnLoad(host);
    Core::PatchUpdater::SetRoutineHost(host->AddComponent<PatchHost>());
    Common::Observable::OnUpdate.Add([] {
        Core::FsmManager::Update();
        Core::EventManager::Update();
    });

    Core::PatchUpdater::OnCompleted() = [&s, gamePort] {
        Packages::AssetHandle handle;
        auto table =
            Packages::PackageSystem::LoadAssetSyncAs<Engine::TextAsset>("TextAsset/Config/Hero", &handle);
        if (!table) {
            return s.Fail("the updated packages have no TextAsset/Config/Hero");
        }
        Core::Logger::Log("demo: resource version " + std::to_string(Core::PatchUpdater::ResourceVersion()) +
                          " active; TextAsset/Config/Hero has " + std::to_string(table->bytes.size()) +
                          " bytes");
        handle.Release();

        // 4. The game server.
        auto& main = Network::NetworkManager::Main();
        main.onError = [&s](const Network::SocketErrorInfo& error) {
            s.Fail("game server connection failed: " + error.msg);
        };
        main.OpenConnection("127.0.0.1", gamePort, [&s, &main] {
            main.SendAndResponse(
                "login", "login", std::string(R"({"player":"demo"})"),
                [&s](const Engine::Json& answer) {
                    Core::Logger::Log("demo: login answered " + answer.dump());
                    Core::Logger::Log("demo: chat filter: " +
                                      Core::FilterWordManager::Filter("你这个笨蛋, play fair!"));
                    Core::Logger::Log("demo: " + Core::StringHelper::ToLanguage("正在加载...", {}));
                    s.succeeded = true;
                    Common::Observable::Delay(0.5f, [&s] { s.Finish(); });
                },
                true);
        });
    };

    [](State& state) -> Async::Task<void> {
        co_await Async::WaitUntil([&state] { return state.init->IsDone(); });
        if (!state.init->Succeeded()) {
            co_return state.Fail("the package system did not start: " + state.init->Error());
        }
        Core::Logger::Log("demo: starting the patch flow");
        Core::PatchUpdater::Run();
    }(s);
}

}  // namespace Client
