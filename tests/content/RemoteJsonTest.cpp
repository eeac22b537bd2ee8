// The remote JSON checks of AssetsManager::Initialise against a local HTTP server, and the
// message box they use, awaited by a task.
#include <gtest/gtest.h>

#include "ContentServer.h"
#include "ContentTestSupport.h"
#include "content/AssetsManager.h"
#include "engine/DeviceProfile.h"
#include "qovfx/Sandbox.h"

namespace {
using Core::AssetsManager;
using Core::HotUpdateMsgBoxPanel;

// One row of the test table: what the server holds and which version the app claims, then the
// outcomes. The outcomes are separate fields because they vary independently: maintenance quits
// without a failure, a too old app quits with one, and a malformed version fails without quitting.
struct RemoteCase {
    const char* name;
    std::optional<std::string> json;  // none: the server has no such file (HTTP 404)
    std::string appVersion;
    std::string box;  // expected box text, "" for none
    bool quits;
    bool initialised;
    std::string failure;  // expected text in Initialise's failure, "" for success
    friend void PrintTo(const RemoteCase& c, std::ostream* os) { *os << c.name; }
};

// Each test calls Start first, since it creates the server and the AssetsManager that the other
// helpers and the test bodies use.
class RemoteFixture : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ContentTest::StartLogger();
        ContentTest::RegisterAll();
    }
    void TearDown() override {
        // The server serves a folder under DataDir(), so it is stopped before the base fixture
        // tears down.
        m_server.reset();
        EngineTest::TearDown();
    }
    // Prepares one run but does not begin it: the version goes into the device profile, and the
    // caller then starts Initialise itself.
    void Start(const std::optional<std::string>& json, const std::string& appVersion) {
        Engine::DeviceProfile profile = Engine::Device::Profile();
        profile.version = appVersion;
        Engine::Device::SetProfile(profile);
        m_config = ContentTest::MakeApp();
        m_config->isHotUpdate = false;  // the updater then starts offline mode and completes
        const auto www = DataDir() / "www";
        std::filesystem::create_directories(www);
        // An empty string still writes a file, so the server answers with an empty body; only
        // nullopt leaves the path absent and gives the 404.
        if (json) ContentTest::WriteFile(www / "remote" / "inner_test", *json);
        m_server = std::make_unique<ContentServer::Server>(www.string());
        m_assets = Engine::GameObject::Create("Assets")->AddComponent<AssetsManager>();
        m_assets->remoteBaseUrl = m_server->BaseUrl() + "/remote/";
    }
    // Steps until the task completes, pressing the box's cancel button whenever it shows.
    bool Run(const Async::Task<void>& task) {
        return Async::StepUntilRealtime(
            [&] {
                // The text is recorded before the press, because the press closes the box. Each
                // showing adds one entry, so m_boxes also tells how often a box appeared.
                if (HotUpdateMsgBoxPanel::IsShowing()) {
                    m_boxes.push_back(ContentTest::BoxText());
                    ContentTest::PressCancel();
                }
                return task.IsCompleted();
            },
            20);
    }
    // Call it only on a completed task: Result() rethrows what the task ended with, and its text
    // becomes the return value.
    static std::string FailureOf(const Async::Task<void>& task) {
        try {
            task.Result();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    std::shared_ptr<Startup::AppConfig> m_config;
    std::unique_ptr<ContentServer::Server> m_server;
    AssetsManager* m_assets = nullptr;
    std::vector<std::string> m_boxes;
};

class RemoteJsonTest : public RemoteFixture, public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(RemoteJsonTest, Initialise) {
    const RemoteCase& c = GetParam();
    Start(c.json, c.appVersion);
    auto task = m_assets->Initialise(m_config);
    ASSERT_TRUE(Run(task));
    // Comparing the whole list also catches a second box or an unexpected one, not just a wrong
    // text.
    EXPECT_EQ(m_boxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    EXPECT_EQ(Engine::Application::isQuitRequested(), c.quits);
    EXPECT_EQ(m_assets->IsInitialised(), c.initialised);
    const std::string failure = FailureOf(task);
    // An expected "" needs an exact comparison, because find("") succeeds at position 0 of any
    // text and would accept every failure.
    if (c.failure.empty()) {
        EXPECT_EQ(failure, "");
    } else {
        EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
    }
    const auto& journal = Qovfx::Sandbox::Journal();
    // The journal entry belongs to the too old box alone: the other boxes are cancelled and quit
    // as well, but must leave no such entry.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "forum vertical"),
              c.box == "当前版本过低,请下载最新版本进行游玩" ? 1 : 0);
    // Holds for every row, the 404 included, so the address is logged whatever the outcome of the
    // request.
    EXPECT_TRUE(Log().Contains(m_server->BaseUrl() + "/remote/inner_test"));
    if (c.initialised) {
        // The text is kept exactly as served, not rebuilt from the parsed values.
        EXPECT_EQ(AssetsManager::RemoteJson(), c.json);
        EXPECT_EQ(AssetsManager::RemoteResVer(), 0) << "no patch flow ran";
        EXPECT_TRUE(Log().Contains("资源加载模式 isDevelopment: False"));
        EXPECT_FALSE(m_config->isDevelopment);
    }
}

// Compared as a whole with the box text, so the double space and the full-width comma count.
const char* kMaintenance = "服务器维护中  请耐心等待一段时间后再登录，谢谢您的理解";
// Versions are compared component by component. App 1.1.0 passes against 1.0.10 because 1 > 0 in
// the second place, and 1.2.10 is too old for 1.3.0 because 2 < 3, though the joined digits (110
// and 1010, 1210 and 130) would say the opposite. An empty component is 0: "1.2." equals 1.2.0 and
// passes, while "1..3" is 1.0.3 and rejects 1.0.2. The maintenance row asks for only 0.0.1, so its
// box comes from the state and not from the version.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteJsonTest,
    ::testing::Values(
        RemoteCase{"Failing", R"({"state":1})", "1.0.0", "服务器异常", true, false, ""},
        RemoteCase{"Maintenance", R"({"state":2,"clientVersion":"0.0.1"})", "1.0.0", kMaintenance, true,
                   false, ""},
        RemoteCase{"State3IsNormal", R"({"state":3,"clientVersion":"1.0.0"})", "1.0.0", "", false, true, ""},
        RemoteCase{"Empty", "", "1.0.0", "未连接到服务器", true, false, ""},
        RemoteCase{"NoClientVersion", R"({"notice":"hi"})", "1.0.0", "", false, true, ""},
        RemoteCase{"ComponentsCompareAsNumbers", R"({"clientVersion":"1.0.10"})", "1.1.0", "", false, true,
                   ""},
        RemoteCase{"TooOld", R"({"clientVersion":"1.3.0"})", "1.2.10", "当前版本过低,请下载最新版本进行游玩",
                   true, false, "初始化Remote文件失败"},
        RemoteCase{"NonDigitVersion", R"({"clientVersion":"1.a.0"})", "1.0.0", "", false, false,
                   "correct format"},
        RemoteCase{"VersionTooLarge", R"({"clientVersion":"1.99999999999"})", "1.0.0", "", false, false,
                   "correct format"},
        RemoteCase{"NotJson", "{\"state\":", "1.0.0", "", false, false, "parse"},
        RemoteCase{"EmptyComponentCountsAsZero", R"({"clientVersion":"1.2."})", "1.2.0", "", false, true, ""},
        RemoteCase{"EmptyComponentStillTooOld", R"({"clientVersion":"1..3"})", "1.0.2",
                   "当前版本过低,请下载最新版本进行游玩", true, false, "初始化Remote文件失败"},
        // No box of its own: the start-up sequence's failure box follows (StartupSequenceTest).
        RemoteCase{"RequestFails", std::nullopt, "1.0.0", "", false, false, "HTTP/1.1 404"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteFixture, ASecondInitialiseFetchesNothing) {
    Start(std::string(R"({"clientVersion":"1.0.0"})"), "1.0.0");
    ASSERT_TRUE(Run(m_assets->Initialise(m_config)));
    ASSERT_TRUE(m_assets->IsInitialised());
    // Counted after the first run has finished, so only the second call could raise it.
    const size_t requests = m_server->RequestLog().size();
    auto again = m_assets->Initialise(m_config);
    // No frame is stepped in between: the second call must return a task that is already complete.
    EXPECT_TRUE(again.IsCompleted());
    EXPECT_EQ(m_server->RequestLog().size(), requests);
}

TEST_F(RemoteFixture, TheBoxIsAwaitedUntilItClosesAndShowsOnlyTheLatestTexts) {
    ContentTest::MakeApp();
    auto* box = HotUpdateMsgBoxPanel::Instance();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->MoveNext()) << "a fresh box starts hidden";
    EXPECT_EQ(box->gameObject()->transform()->parent()->gameObject()->name(), "Canvas");
    std::vector<std::string> ran;
    box->Show(
        "first", [&] { ran.push_back("first sure"); }, nullptr);
    // Shown over the open first box: this replaces its text and both actions, so the later press
    // runs "second sure" alone.
    box->Show(
        "second", [&] { ran.push_back("second sure"); }, [&] { ran.push_back("second cancel"); }, "OK", "No");
    EXPECT_EQ(ContentTest::BoxText(), "second");
    EXPECT_EQ(box->_txtSureBtnName->text, "OK");
    EXPECT_TRUE(box->MoveNext());

    bool closed = false;
    // The flag is a parameter and not a capture: the lambda object dies at the end of this
    // statement while the coroutine is still suspended, so a captured reference would be read from
    // a destroyed closure. The parameter lives in the coroutine's own frame.
    auto waiter = [](bool& flag) -> Async::Task<void> {
        co_await HotUpdateMsgBoxPanel::WaitClosed();
        flag = true;
    }(closed);
    StepFrames(5);
    EXPECT_FALSE(closed);
    ContentTest::PressSure();
    EXPECT_EQ(ran, std::vector<std::string>{"second sure"});
    EXPECT_TRUE(box->IsOK());
    StepFrames(1);
    EXPECT_TRUE(closed) << "ends in the first frame after the press";

    // Without button texts the defaults return, so "OK" and "No" from the previous Show do not
    // linger.
    box->Show("third", nullptr, nullptr);
    EXPECT_EQ(box->_txtSureBtnName->text, "确定");
    EXPECT_EQ(box->_txtCancelBtnName->text, "取消");
    ContentTest::PressCancel();  // no actions: only closes
    EXPECT_FALSE(box->IsOK());
    EXPECT_FALSE(box->MoveNext());
    // The sure press makes IsOK true again; after the cancel above it was already false, and Reset
    // would have nothing to clear.
    box->Show("fourth", nullptr, nullptr);
    ContentTest::PressSure();
    box->Reset();
    EXPECT_FALSE(box->IsOK());
    EXPECT_EQ(HotUpdateMsgBoxPanel::Instance(), box) << "one box for the process";
    auto already = []() -> Async::Task<void> { co_await HotUpdateMsgBoxPanel::WaitClosed(); }();
    EXPECT_TRUE(already.IsCompleted()) << "a hidden box is awaited at once";
    EXPECT_TRUE(waiter.IsCompleted());
}

}  // namespace
