// The sample game end to end, in-process: the startup scene (the agreement answered as the
// player), the main scene's start-up sequence against a local content server with the packed
// sample content, the hot-fix assembly from the downloaded packages, the store sandbox and the
// reference game server with the sample's reply table, stepped until the game quits itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "ContentServer.h"
#include "GameServer.h"
#include "app/App.h"
#include "app/PrivacyView.h"
#include "app/StartupLife.h"
#include "audio/SoundManager.h"
#include "content/AssetsManager.h"
#include "core/Observable.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/audio/AudioSystem.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Text.h"
#include "launch/RegisterAllComponents.h"
#include "launch/StartupSequence.h"
#include "packages/PackageSystem.h"
#include "packages/formats/Ed25519.h"
#include "packages/publishing/Packer.h"
#include "patchhost/HotUpdateMsgBoxPanel.h"
#include "patchhost/PackageUpdater.h"
#include "patchhost/ScriptBindings.h"
#include "qovfx/Sandbox.h"
#include "support/EngineTest.h"
#include "terminal/ChoicePlayer.h"
#include "terminal/Console.h"
#include "terminal/LineInput.h"
#include "terminal/Prompter.h"
#include "terminal/ScreenPrinter.h"
#include "ui/UIRoot.h"

namespace {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr float kFrame = 1.0f / 60.0f;

using Choices = std::vector<std::string>;
// A battle the sample deck wins against the sample opponent with the first seed, and one it
// loses: each round the attacking card, then its target.
const Choices kWinningBattle = {"Knight", "Orc",    "Knight", "Orc",    "Knight", "Orc",  "Archer",
                                "Goblin", "Archer", "Goblin", "Archer", "Wolf",   "Mage", "Wolf"};
const Choices kLosingBattle = {"Knight", "Goblin", "Knight", "Goblin", "Knight", "Goblin", "Archer",
                               "Orc",    "Archer", "Orc",    "Mage",   "Orc",    "Mage",   "Wolf"};

Choices Join(std::initializer_list<Choices> parts) {
    Choices all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The store's sign-in, a won battle, the first product bought, back to the lobby, quit.
Choices StandardGame() {
    return Join({{"1", "1"}, kWinningBattle, {"1", "2", "1", "1", "4", "4"}});
}
constexpr int kOfflineFramesPerStep = 800;  // 48 kHz x 1/60 s

// What one run of the game showed, played and asked for.
struct GameRun {
    bool quit = false;
    std::vector<std::string> screens;     // panel names under the UI root, in the order shown
    std::map<std::string, int> plays;     // sound plays by content location
    float loudest = 0;                    // peak of the offline mix
    bool flushedBeforeOnAppQuit = false;  // Log.txt held the last line when OnAppQuit ran
    bool onAppQuitRan = false;
    std::vector<std::string> journal;
    std::vector<Network::JProtocol> requests;  // what the game server received
    std::vector<std::string> battleLines;      // "game: battle round ..." lines in order
    bool uiCameraKept = false;
    bool startupCameraGone = false;
    double battleStartedAt = -1;  // game time of the battle's first and last lines
    double battleEndedAt = -1;

    const Network::JProtocol* Request(const std::string& name) const {
        for (const auto& envelope : requests)
            if (envelope.msg == name) return &envelope;
        return nullptr;
    }
    bool Journal(const std::string& prefix) const {
        return std::any_of(journal.begin(), journal.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }
};

class SampleGameTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Startup::RegisterAllComponents();
        Core::AddContentFrontScriptBindings();
        Startup::StartupSequence::Install();
        Engine::AudioSystem::Start(Engine::AudioOutput::Offline);
    }
    void TearDown() override {
        Packages::PackageSystem::Shutdown();
        m_contentServer.reset();
        m_gameServer.reset();
        EngineTest::TearDown();
    }

    // Packs the sample content as the content server publishes it, writes the remote JSON with
    // the game server's address, and starts both servers on free loopback ports.
    void Serve() {
        const auto sample = QovTest::SampleDir();
        const auto www = DataDir() / "www";
        Packages::PackerOptions pack;
        pack.sourceRoot = (sample / "content/Assets/Bundles").string();
        pack.rulesText = ReadText(sample / "content/PackRules.txt");
        pack.outputRoot = www.string();
        pack.channel = "inner_test";
        pack.appVersion = Engine::Application::version();
        std::tie(pack.privateKeyPem, m_publicKey) = Packages::Ed25519::GenerateKeyPair();
        auto packed = Packages::Pack(pack);
        ASSERT_TRUE(packed) << packed.Error();

        GameServer::GameServerOptions options;
        options.rules = GameServer::ParseReplyTable(ReadText(sample / "GameServer/rules.txt"));
        m_gameServer = std::make_unique<GameServer::Server>(options);
        const std::uint16_t port = m_gameServer->Start();
        std::filesystem::create_directories(www / "remote");
        std::ofstream(www / "remote" / pack.channel) << R"({"state":0,"clientVersion":")" << pack.appVersion
                                                     << R"(","gameServer":"127.0.0.1:)" << port << R"("})";
        m_contentServer = std::make_unique<ContentServer::Server>(www.string());
    }

    // Points the main scene at the local servers once it has loaded (before its first frame,
    // when App::Init starts the sequence).
    void WireMainScene() {
        Engine::SceneManager::AddSceneLoadedListener(
            [this](const Engine::Scene& scene, Engine::LoadSceneMode) {
                if (scene.name != "Main") return;
                auto config = Startup::App::Config();
                ASSERT_TRUE(config);
                config->AssetServerUrl = m_contentServer->BaseUrl();
                auto& settings = Core::PackageUpdater::Settings();
                settings.cacheRoot = (DataDir() / "Bundles").string();
                settings.publicKeyPem = m_publicKey;
                auto* assets = Engine::Object::FindObjectOfType<Core::AssetsManager>();
                ASSERT_NE(assets, nullptr);
                assets->remoteBaseUrl = m_contentServer->BaseUrl() + "/remote/";
            });
    }

    // The player: agrees to the privacy agreement and presses the sure button of every box.
    static void AnswerAsThePlayer() {
        if (auto* privacy = Engine::Object::FindObjectOfType<Startup::PrivacyView>();
            privacy && privacy->gameObject()->activeInHierarchy())
            privacy->OnAgreeClick();
        if (Core::HotUpdateMsgBoxPanel::IsShowing()) {
            auto* box = Core::HotUpdateMsgBoxPanel::Instance();
            if (box->_btnSure.Get()) box->_btnSure->onClick.Invoke();
        }
    }

    // The active panel objects under the UI root's layers.
    static std::vector<std::string> Panels() {
        std::vector<std::string> names;
        auto* root = Core::UIRoot::Instance();
        Engine::Transform* layer = root ? root->transform()->Find("GameCanvas/Normal") : nullptr;
        if (!layer) return names;
        for (int i = 0; i < layer->childCount(); ++i) {
            Engine::Transform* panel = layer->GetChild(i);
            if (panel->gameObject()->activeSelf()) names.push_back(panel->name());
        }
        return names;
    }

    // Plays the game with the choices, through the launcher's choice player (injected pointer,
    // key and text input): the store's sign-in and the standard game unless told otherwise.
    GameRun Play(const Choices& choices = StandardGame(), double realSeconds = 60) {
        GameRun run;
        const auto playFile = DataDir() / "choices.txt";
        {
            std::ofstream out(playFile);
            for (const auto& choice : choices)
                out << choice << "\n";
        }
        Client::Console console(false);
        Client::LineInput lines = Client::LineInput::File(playFile.string());
        Client::Prompter prompter(console, lines, true);
        Client::ChoicePlayer player(console, lines, prompter);
        if (!m_contentServer) Serve();
        WireMainScene();
        const auto logFile = DataDir() / "persistent" / "Log.txt";
        const int listener = Engine::LogEvents::AddMainThreadListener(
            [&run, logFile](const std::string& condition, const std::string&, Engine::LogType) {
                if (condition.find("game: battle round") != std::string::npos)
                    run.battleLines.push_back(condition);
                if (condition.find("game: battle starts") != std::string::npos)
                    run.battleStartedAt = Engine::Time::time();
                if (condition.find("game: battle over") != std::string::npos)
                    run.battleEndedAt = Engine::Time::time();
                if (condition.find("game: OnAppQuit") != std::string::npos) {
                    run.onAppQuitRan = true;
                    run.flushedBeforeOnAppQuit =
                        ReadText(logFile).find("game: quitting") != std::string::npos;
                }
            });
        EXPECT_TRUE(Engine::SceneManager::LoadScene("Startup"));
        std::map<std::string, float> lastPlay;
        std::vector<float> mix(static_cast<std::size_t>(kOfflineFramesPerStep) * 2);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!Engine::Application::isQuitRequested() && std::chrono::steady_clock::now() < deadline) {
            AnswerAsThePlayer();
            Engine::Runtime::Step(kFrame);
            Engine::AudioSystem::RenderOffline(mix.data(), kOfflineFramesPerStep);
            for (float sample : mix)
                run.loudest = std::max(run.loudest, std::abs(sample));
            for (const auto& record : Audio::SoundManager::state()._AllSounds) {
                if (!record || record->lastPlayTime <= 0) continue;
                auto [it, added] = lastPlay.try_emplace(record->name, record->lastPlayTime);
                if (added || it->second != record->lastPlayTime) {
                    it->second = record->lastPlayTime;
                    ++run.plays[record->name];
                }
            }
            for (const auto& name : Panels())
                if (run.screens.empty() || run.screens.back() != name) run.screens.push_back(name);
            if (const auto* root = Core::UIRoot::Instance(); root && !root->IsDestroyed())
                player.Update(Client::ScreenPrinter::Capture(*root->transform()));
            // Loopback answers arrive on worker threads; give them a moment in real time.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        run.quit = Engine::Application::isQuitRequested();
        Engine::Runtime::Step(kFrame);  // the frame's end runs the quit hooks
        Engine::LogEvents::RemoveMainThreadListener(listener);
        run.uiCameraKept = Engine::GameObject::Find("UICamera") != nullptr;
        run.startupCameraGone = Engine::GameObject::Find("StartupCamera") == nullptr;
        run.journal = Qovfx::Sandbox::Journal();
        if (m_gameServer->ConnectionCount() > 0)
            m_gameServer->WaitUntil(
                [](const auto& sessions) { return !sessions.empty() && sessions.back().closed; });
        for (const auto& session : m_gameServer->Sessions())
            run.requests.insert(run.requests.end(), session.envelopes.begin(), session.envelopes.end());
        return run;
    }

    // Replaces members of the default sandbox configuration.
    static void ConfigureSandbox(const Engine::Json& changes) {
        auto document = Engine::Resources::LoadJson("QovfxSandbox");
        ASSERT_TRUE(document);
        document->merge_patch(changes);
        std::string error;
        ASSERT_TRUE(Qovfx::Sandbox::Configure(*document, error)) << error;
    }

    std::unique_ptr<ContentServer::Server> m_contentServer;
    std::unique_ptr<GameServer::Server> m_gameServer;
    std::string m_publicKey;
};

std::string ResultOf(const GameRun& run, const std::string& name) {
    const auto* request = run.Request(name);
    return request && request->result ? *request->result : std::string();
}

TEST_F(SampleGameTest, PlaysFromSignInToQuit) {
    const GameRun run = Play();
    ASSERT_TRUE(run.quit) << "the game did not quit by itself";
    EXPECT_EQ(Engine::PlayerPrefs::GetInt(Startup::StartupLife::PRIVACY_STATE_KEY, 0), 1)
        << "agreed on first start";
    EXPECT_FALSE(Log().Contains("game: stopped by an error"));
    EXPECT_EQ(Log().CountType(Engine::LogType::Error), 0);

    // Screens in order: sign-in, lobby, battle, result, lobby, shop, its confirm box, shop, lobby.
    EXPECT_EQ(run.screens, (std::vector<std::string>{"SignInPanel", "LobbyPanel", "BattlePanel",
                                                     "ResultPanel", "LobbyPanel", "ShopPanel",
                                                     "ShopConfirmPanel", "ShopPanel", "LobbyPanel"}));
    // Fast sign-in against the sandbox, then the server login with the account and session.
    EXPECT_TRUE(Log().Contains("game: fast sign-in"));
    EXPECT_TRUE(run.Journal("signin fast tap-10001 ok"));
    EXPECT_NE(ResultOf(run, "login").find(R"("accountId":"100001")"), std::string::npos);
    EXPECT_NE(ResultOf(run, "login").find(R"("session":"sandbox-session-100001")"), std::string::npos);
    EXPECT_FALSE(Log().Contains("sandbox-session-100001")) << "the session stays out of the log";
    EXPECT_TRUE(Log().Contains(R"(Request:login  {"accountId":"100001","session":"***"})"));
    EXPECT_TRUE(Log().Contains("game: logged in as Sample Player, level 7, 120 gold"));
    EXPECT_TRUE(Log().Contains("卡组 Knight 12/40, Archer 15/28, Mage 18/22"));

    // The battle: the player's choices, reported to the server, which replayed them and granted
    // the reward; the hero attacked and the combo numbers showed.
    EXPECT_TRUE(Log().Contains("game: battle over after 7 rounds and 13 actions: won (digest 565133853)"));
    EXPECT_GT(run.battleEndedAt - run.battleStartedAt, 1.0);
    const std::string report = ResultOf(run, "battle_result");
    EXPECT_NE(report.find(R"("win":true)"), std::string::npos) << report;
    EXPECT_NE(report.find(R"("choices":[[1,2],[1,2],[1,2],[2,1],[2,1],[2,3],[3,3]])"), std::string::npos)
        << report;
    EXPECT_TRUE(Log().Contains("game: battle reported, reward 30 gold"));
    EXPECT_FALSE(Log().Contains("game: no Prefab/Presenters")) << "the hero, the combo and the particles";
    EXPECT_GE(run.plays.count("Audio/hit") ? run.plays.at("Audio/hit") : 0, 13);
    EXPECT_GE(run.plays.count("Audio/click") ? run.plays.at("Audio/click") : 0, 1);
    EXPECT_EQ(run.plays.count("Audio/battle_start"), 1u);
    EXPECT_EQ(run.plays.count("Audio/victory"), 1u);
    EXPECT_GT(run.loudest, 0.05f) << "the sounds reached the mix";

    // The purchase: the sandbox's transaction id went to the server, which granted the gold.
    std::smatch match;
    std::string purchase;
    for (const auto& line : run.journal)
        if (line.rfind("purchase 29 com.sample.gem60 ok ", 0) == 0) purchase = line;
    ASSERT_TRUE(std::regex_search(purchase, match, std::regex("ok (sandbox-\\d+)"))) << purchase;
    const std::string verify = ResultOf(run, "purchase_verify");
    EXPECT_NE(verify.find(R"("transactionId":")" + match[1].str() + "\""), std::string::npos) << verify;
    EXPECT_NE(verify.find(R"("validated":1)"), std::string::npos) << verify;
    EXPECT_TRUE(Log().Contains("game: transaction " + match[1].str() + " verified, +60 gold, 210 now"));
    EXPECT_TRUE(Log().Contains("金币 210"));

    // The quit hooks: the log flush first, then the assembly's OnAppQuit.
    EXPECT_TRUE(run.onAppQuitRan);
    EXPECT_TRUE(run.flushedBeforeOnAppQuit);
    EXPECT_TRUE(run.startupCameraGone);
    EXPECT_TRUE(run.uiCameraKept) << "only the start-up camera goes at the hand-over";
}

// Other choices lose the same battle; a player who cancels in the confirm box is back in the
// shop and buys nothing.
TEST_F(SampleGameTest, OtherChoicesLoseAndACancelledPurchaseReturnsToTheShop) {
    const GameRun run = Play(Join({{"1", "1"}, kLosingBattle, {"1", "2", "2", "2", "4", "4"}}));
    ASSERT_TRUE(run.quit);
    EXPECT_TRUE(Log().Contains("game: battle over after 7 rounds and 14 actions: lost (digest 648799572)"));
    EXPECT_TRUE(Log().Contains("game: battle reported, reward 0 gold"));
    EXPECT_NE(ResultOf(run, "battle_result").find(R"("win":false)"), std::string::npos);
    EXPECT_EQ(run.plays.count("Audio/victory"), 0u);
    EXPECT_TRUE(Log().Contains("game: purchase of com.sample.gem300 cancelled by the player"));
    EXPECT_FALSE(run.Journal("purchase")) << "the store was never asked";
    EXPECT_EQ(run.Request("purchase_verify"), nullptr);
    const std::vector<std::string> tail(run.screens.end() - 4, run.screens.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ShopPanel", "ShopConfirmPanel", "ShopPanel", "LobbyPanel"}));
    EXPECT_TRUE(Log().Contains("screen ShopPanel: 商店 | 金币 120 | 已取消购买"));
}

// A server whose card table differs replays another battle: it refuses the result with an error
// answer, and the game shows it instead of a reward.
TEST_F(SampleGameTest, ARefusedBattleResultIsShownToThePlayer) {
    Serve();
    m_gameServer->Stop();
    GameServer::GameServerOptions options;
    std::string rules = ReadText(QovTest::SampleDir() / "GameServer/rules.txt");
    const std::string orc = R"("3002":[13,38])";
    ASSERT_NE(rules.find(orc), std::string::npos);
    rules.replace(rules.find(orc), orc.size(), R"("3002":[13,99])");
    options.rules = GameServer::ParseReplyTable(rules);
    options.port = m_gameServer->Port();
    m_gameServer = std::make_unique<GameServer::Server>(options);
    m_gameServer->Start();
    const GameRun run = Play(Join({{"1", "1"}, kWinningBattle, {"1", "4"}}));
    ASSERT_TRUE(run.quit);
    EXPECT_TRUE(Log().Contains("game: the game server refused the battle result: "));
    EXPECT_TRUE(Log().Contains("服务器拒绝了战斗结果："));
    EXPECT_TRUE(Log().Contains("game: battle reported, reward 0 gold"));
    EXPECT_TRUE(Log().Contains("金币 120")) << "no reward";
}

// When the choices run out, every screen gets the back key: the battle is forfeited (and the
// server accepts the forfeit without a reward), the result is left, the lobby quits.
TEST_F(SampleGameTest, AtTheEndOfTheChoicesTheBackKeyLeavesEveryScreen) {
    const GameRun run = Play({"1", "1", "Knight", "Orc", "Knight"});
    ASSERT_TRUE(run.quit);
    EXPECT_TRUE(Log().Contains("game: battle forfeited in round 2"));
    EXPECT_NE(ResultOf(run, "battle_result").find(R"("forfeit":true)"), std::string::npos);
    EXPECT_TRUE(Log().Contains("game: battle reported, reward 0 gold"));
    EXPECT_FALSE(Log().Contains("服务器拒绝了战斗结果")) << "a forfeit is a result the server accepts";
    EXPECT_TRUE(Log().Contains("game: lobby choice quit"));
    EXPECT_EQ(run.screens.back(), "LobbyPanel");
    EXPECT_TRUE(run.onAppQuitRan);
}

TEST_F(SampleGameTest, TheBattleIsTheSameEveryRun) {
    const GameRun first = Play();
    ASSERT_TRUE(first.quit);
    const std::vector<std::string> lines = first.battleLines;
    TearDown();
    SetUp();
    const GameRun second = Play();
    ASSERT_TRUE(second.quit);
    EXPECT_EQ(second.battleLines, lines);
    EXPECT_GE(lines.size(), 8u);
}

// Purchases that do not complete: the game says so on the shop screen and still quits.
struct RefusedPurchase {
    const char* name;
    const char* sandbox;
    const char* shopText;
    const char* journal;
};

void PrintTo(const RefusedPurchase& purchase, std::ostream* out) {
    *out << purchase.name;
}

class SampleGamePurchaseTest : public SampleGameTest,
                               public ::testing::WithParamInterface<RefusedPurchase> {};

TEST_P(SampleGamePurchaseTest, ShowsWhyAndStillQuitsCleanly) {
    ConfigureSandbox(Engine::Json::parse(GetParam().sandbox));
    const GameRun run = Play();
    ASSERT_TRUE(run.quit);
    EXPECT_FALSE(Log().Contains("game: stopped by an error"));
    EXPECT_TRUE(Log().Contains(GetParam().shopText)) << GetParam().shopText;
    EXPECT_TRUE(run.Journal(GetParam().journal)) << GetParam().journal;
    EXPECT_EQ(run.Request("purchase_verify"), nullptr) << "nothing to verify";
    EXPECT_TRUE(Log().Contains("金币 150"));  // the battle's reward only
    ASSERT_FALSE(run.screens.empty());
    EXPECT_EQ(run.screens.back(), "LobbyPanel");
    EXPECT_TRUE(run.onAppQuitRan);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SampleGamePurchaseTest,
    ::testing::Values(
        RefusedPurchase{"Cancelled", R"({"purchases":[{"sku":"com.sample.gem60","outcome":"cancel"}]})",
                        "支付未完成", "purchase 29 com.sample.gem60 failed"},
        RefusedPurchase{"PayLimited",
                        R"({"payLimit":{"outcome":"refuse","code":1050,"message":"over the limit"}})",
                        "支付受限：本次充值金额超出限额（1050）", "pay limit 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A new account: no fast sign-in, the store's login, the identity check, then the game.
TEST_F(SampleGameTest, ANewAccountSignsInThroughTheStoreAndPassesTheIdentityCheck) {
    ConfigureSandbox(Engine::Json::parse(R"({
        "signinFast": {"outcome": "fail"},
        "loginProviders": [{"provider": 29, "name": "TapTap", "outcome": "success", "openId": "tap-new"}],
        "accounts": [{"openId": "tap-new", "accountId": "100009", "session": "sandbox-session-100009",
                      "fcm": {"isIDValid": false, "isRequired": true, "age": 0, "onlineTotal": 0}}]})"));
    const GameRun run = Play(Join({{"1", "1 测试玩家", "2 110101200001011234", "3"}, {"4"}}));
    ASSERT_TRUE(run.quit);
    EXPECT_TRUE(Log().Contains("game: signing in through provider 29"));
    EXPECT_TRUE(run.Journal("login 29 ok"));
    EXPECT_TRUE(run.Journal("identity check ok"));
    EXPECT_TRUE(Log().Contains("game: identity check passed"));
    ASSERT_GE(run.screens.size(), 3u);
    EXPECT_EQ(run.screens[0], "SignInPanel");
    EXPECT_EQ(run.screens[1], "IdentityPanel");
    EXPECT_NE(ResultOf(run, "login").find(R"("accountId":"100009")"), std::string::npos);
}

// Anti-addiction: an account out of play time sees the tip and the game quits.
TEST_F(SampleGameTest, AnAccountWithoutPlayTimeSeesTheTipAndQuits) {
    ConfigureSandbox(Engine::Json::parse(R"({"antiAddiction": {"states": [
        {"afterPlayedSeconds": 0, "idCardValid": true, "reason": 6, "timeRemains": 0, "age": 15,
         "tip": "今日游戏时间已用完", "timeHint": 4}]}})"));
    const GameRun run = Play({"1"});
    ASSERT_TRUE(run.quit);
    EXPECT_EQ(run.screens, (std::vector<std::string>{"SignInPanel", "NoticePanel"}));
    EXPECT_TRUE(Log().Contains("screen NoticePanel: 提示 | 今日游戏时间已用完"));
    EXPECT_EQ(run.Request("login"), nullptr);
    EXPECT_TRUE(run.onAppQuitRan);
}

// No game server at the remote JSON's address: a notice, no purchase, a clean quit.
TEST_F(SampleGameTest, AnUnreachableGameServerEndsOnANotice) {
    Serve();
    m_gameServer->Stop();
    const GameRun run = Play({"1"});
    ASSERT_TRUE(run.quit);
    EXPECT_TRUE(Log().Contains("game: game server connection failed"));
    EXPECT_EQ(run.screens, (std::vector<std::string>{"SignInPanel", "NoticePanel"}));
    EXPECT_TRUE(Log().Contains("screen NoticePanel: 提示 | 无法连接游戏服务器"));
    EXPECT_FALSE(run.Journal("purchase"));
    EXPECT_TRUE(run.onAppQuitRan);
}

}  // namespace
