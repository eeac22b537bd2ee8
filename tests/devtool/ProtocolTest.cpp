// The developer tool's protocol end to end over a real WebSocket on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>

#include "WsTestClient.h"
#include "devtool/DevToolService.h"
#include "devtool/DevToolUISetttings.h"
#include "devtool/imgui/DevToolUISample.h"
#include "support/EngineTest.h"

using namespace QOV::DevTool;
using namespace DevToolTest;
using namespace std::chrono_literals;

namespace {

// Drives a live DevToolService through client sockets and checks what crosses the wire in both
// directions. The test thread plays the game loop: a client sends an event, the server thread
// queues it, and m_service->Update() runs the page's callback and sends a new frame. Cases
// therefore wait for the queue to fill before they update. Init messages, evaluation requests and
// evaluation answers are handled on arrival, without an Update. A frame with a nonzero ts is the
// cached one sent again, while a frame built by Update carries ts 0.
enum Type { INIT = 0, FRAME = 1, EVT = 2, ACTION = 3, EVAL = 5, EVAL_RET = 6, LOG = 7 };

class ProtoPage : public DevToolUIPage {
public:
    int clicks = 0;
    // A yes adds 1 and a no adds 100, so the total tells what happened: 1 is a single yes, 2 is a
    // callback that ran twice, 100 is a no.
    int answers = 0;
    // Atomic because the answer is handled off the test thread, which polls this value meanwhile;
    // clicks and answers change inside Update on the test thread and can stay plain.
    std::atomic<int> evalAnswer{0};
    void Init() override {}
    // Runs again for each rebuilt frame, so the text shows the count at that moment and a click
    // becomes visible in the frame after it.
    void OnGUI() override {
        Text("clicks: " + std::to_string(clicks));
        Button("hit", [this] { ++clicks; }).xid("hit");
        Button("ask",
               [this] { ActionQuery("Sure?", "really", [this](bool yes) { answers += yes ? 1 : 100; }); });
        Button("eval", [this] {
            EvaluateResult("1+2", "js",
                           [this](const Json& v) { evalAnswer = v.is_number() ? v.get<int>() : -1; });
        });
    }
};

// The id of the first command of a type whose parameter key has the value.
std::string FindId(const Json& frame, int cmd, const std::string& key, const std::string& value) {
    // The default passed to value() lets commands without the key be skipped instead of throwing.
    // An empty string means nothing matched.
    for (auto& c : frame["data"]["draw_commands"])
        if (c["cmd"] == cmd && c["parameters"].value(key, "") == value) return c["parameters"]["id"];
    return {};
}

// Compares the whole text, so "clicks: 1" does not match "clicks: 10". The command type is not
// looked at.
bool HasText(const Json& frame, const std::string& text) {
    for (auto& c : frame["data"]["draw_commands"])
        if (c["parameters"].value("text", "") == text) return true;
    return false;
}

// Builds the envelope a browser sends. Evt("Button-1", "click") gives
// {"data":{"id":"Button-1","evt":"click","data":null},"type":2,"ts":0}.
Json Evt(const std::string& id, const std::string& evt, Json data = Json()) {
    return Json{{"data", {{"id", id}, {"evt", evt}, {"data", data}}}, {"type", EVT}, {"ts", 0}};
}
Json Eval(int id, const std::string& code, const std::string& type) {
    return Json{
        {"data", {{"id", id}, {"code", code}, {"type", type}, {"ret", true}}}, {"type", EVAL}, {"ts", 0}};
}

}  // namespace

class DevToolProtocol : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Installed before Create because the toast with the page address is raised during Create,
        // and a later case reads it from m_toasts.
        DevToolUISetttings::SetShowToastHook([this](const std::string& t, const std::string& c) {
            std::lock_guard l(m_lock);
            m_toasts.push_back(t + "|" + c);
        });
        // The key "proto" is what OpenPage sends as the click's data to select this page.
        m_sample.RegisterPages({DevTooUI::Of<ProtoPage>("Proto", "proto")});
        m_service = DevToolService::Create(&m_sample, 0, std::string("127.0.0.1"));
        ASSERT_TRUE(m_service->DevToolEnable());
        // Port 0 lets the system choose a free port, so the real port has to be read back once the
        // service listens.
        m_port = m_service->render()->socket().port();
        m_token = m_service->render()->socket().accessToken();
    }
    void TearDown() override {
        // The server is stopped before the service is freed and before the base class tears down.
        if (m_service) m_service->Destroy();
        m_service.reset();
        EngineTest::TearDown();
    }
    // With read false the client connects but takes nothing off the socket until StartReading,
    // which is how a slow browser is imitated.
    std::unique_ptr<WsTestClient> Connect(bool read = true) {
        return std::make_unique<WsTestClient>(m_port, "/?token=" + m_token, read);
    }
    // Waits for the server thread to queue n events, then runs one update.
    void UpdateAfterEvents(int n = 1) {
        // A failed assertion returns from this helper alone: the update is skipped and the calling
        // test goes on to its own checks.
        ASSERT_TRUE(WaitFor([&] { return m_service->source()->PendingEventCount() >= n; }));
        m_service->Update();
    }
    // Null while another page is selected, so call it after OpenPage.
    ProtoPage* Page() { return dynamic_cast<ProtoPage*>(m_sample.SelectedPage()); }
    // Opens the page through the sidebar and returns the frame that shows it.
    Json OpenPage(WsTestClient& c) {
        c.SendJson(Evt("devt_main", "click", "proto"));
        UpdateAfterEvents();
        auto log = c.NextOfType(LOG);
        // EXPECT is used here because a gtest ASSERT needs a function that returns void. On
        // failure the caller gets a null Json.
        EXPECT_TRUE(log);
        if (log) {
            EXPECT_EQ((*log)["data"].dump(), R"({"tag":"sidebar","data":"proto"})");
        }
        auto frame = c.NextOfType(FRAME);
        EXPECT_TRUE(frame);
        return frame ? *frame : Json();
    }

    std::mutex m_lock;
    std::vector<std::string> m_toasts;
    // Declared before m_service, which holds a pointer to it: members are destroyed in reverse
    // order, so the sample outlives the service.
    DevToolUISample m_sample;
    std::unique_ptr<DevToolService> m_service;
    int m_port = 0;
    std::string m_token;
};

TEST_F(DevToolProtocol, BrowserGetsOnlyTheLatestFrameStampedOnOpen) {
    // Frames built before any browser connects are not queued; only the last is kept.
    for (int i = 0; i < 3; ++i)
        m_service->source()->SendFrameData(m_sample.RefreshFrame());
    auto c = Connect();
    auto first = c->NextJson();
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["type"], FRAME);
    EXPECT_GT((*first)["ts"].get<int64_t>(), 1600000000);
    EXPECT_EQ(FindId(*first, int(UIDrawCmdType::SidebarBegin), "text", "QOVDevTool"), "devt_main");
    // Rebuilt with ts 0 while the frame received is stamped, hence the comparison of the data part
    // alone.
    UIMessage cached{m_service->render()->CachedFrame(), UIMessageType::frame, 0};
    EXPECT_EQ((*first)["data"].dump(), Json::parse(cached.ToJson())["data"].dump());
    EXPECT_FALSE(c->Next(200ms)) << "an idle page sends nothing more";
    for (int i = 0; i < 5; ++i)
        m_service->Update();
    EXPECT_FALSE(c->Next(200ms));
}

TEST_F(DevToolProtocol, ClicksReachCallbacksAndTheNextFrameShowsTheEffect) {
    auto c = Connect();
    ASSERT_TRUE(c->NextOfType(FRAME));
    Json frame = OpenPage(*c);
    ASSERT_TRUE(HasText(frame, "clicks: 0"));
    std::string hit = FindId(frame, int(UIDrawCmdType::Button), "text", "hit");
    ASSERT_FALSE(hit.empty());
    c->SendJson(Evt(hit, "click"));
    UpdateAfterEvents();
    auto next = c->NextOfType(FRAME);
    ASSERT_TRUE(next);
    EXPECT_TRUE(HasText(*next, "clicks: 1"));
    EXPECT_EQ((*next)["ts"], 0);
    // A type's first id ends in 0 only in the frame where the type first appears; from then on
    // each frame starts its ids at 1, so the button keeps Button-1 in every later frame.
    EXPECT_EQ(hit, "Button-0");
    EXPECT_EQ(FindId(*next, int(UIDrawCmdType::Button), "text", "hit"), "Button-1");

    // An event nobody registered still makes a fresh frame.
    c->SendJson(Evt("Nope-9", "click"));
    UpdateAfterEvents();
    EXPECT_TRUE(c->NextOfType(FRAME));
    // Still 1: the unknown id caused a rebuild but ran no button callback.
    EXPECT_EQ(Page()->clicks, 1);
}

TEST_F(DevToolProtocol, InitTwiceBetweenUpdatesResendsTwiceAndRebuildsOnce) {
    auto c = Connect();
    ASSERT_TRUE(c->NextOfType(FRAME));
    // One init carries null and the next an arbitrary object, which shows that the payload of an
    // init has no effect.
    c->SendJson(Json{{"data", nullptr}, {"type", INIT}, {"ts", 0}});
    c->SendJson(Json{{"data", {{"anything", 1}}}, {"type", INIT}, {"ts", 0}});
    for (int i = 0; i < 2; ++i) {
        auto f = c->NextJson();
        ASSERT_TRUE(f);
        EXPECT_EQ((*f)["type"], FRAME);
        EXPECT_GT((*f)["ts"].get<int64_t>(), 0);
    }
    // Receiving both replies does not prove that the flag is set yet, so wait for it. The two
    // requests share one flag: the first update sends one fresh frame and the second sends
    // nothing.
    ASSERT_TRUE(WaitFor([&] { return m_service->source()->ForceUpdatePending(); }));
    m_service->Update();
    auto fresh = c->NextJson();
    ASSERT_TRUE(fresh);
    EXPECT_EQ((*fresh)["type"], FRAME);
    EXPECT_EQ((*fresh)["ts"], 0);
    m_service->Update();
    EXPECT_FALSE(c->Next(200ms));
}

TEST_F(DevToolProtocol, QueryAnswerRunsItsCallbackOnce) {
    auto c = Connect();
    ASSERT_TRUE(c->NextOfType(FRAME));
    Json frame = OpenPage(*c);
    c->SendJson(Evt(FindId(frame, int(UIDrawCmdType::Button), "text", "ask"), "click"));
    UpdateAfterEvents();
    // The query raised during dispatch goes out with the next update, not with this frame.
    auto afterClick = c->NextJson();
    ASSERT_TRUE(afterClick);
    EXPECT_EQ((*afterClick)["type"], FRAME);
    m_service->Update();
    auto action = c->NextJson();
    ASSERT_TRUE(action);
    ASSERT_EQ((*action)["type"], ACTION);
    EXPECT_EQ((*action)["data"]["action"], int(UIActionType::Query));
    EXPECT_EQ((*action)["data"]["data"]["result"], true);
    std::string id = (*action)["data"]["id"];
    EXPECT_EQ(id.rfind("Query-", 0), 0u);
    c->SendJson(Evt(id, "result", true));
    c->SendJson(Evt(id, "result", true));
    // Both answers are queued before one update. The first uses up the callback and the second
    // finds none, so answers stays at 1 instead of reaching 2.
    UpdateAfterEvents(2);
    EXPECT_EQ(Page()->answers, 1);
}

TEST_F(DevToolProtocol, EvaluationRequestsGetTheirErrorAnswers) {
    auto c = Connect();
    ASSERT_TRUE(c->NextOfType(FRAME));
    struct Case {
        std::string type, code, message;
        int64_t rawcode;
    } cases[] = {
        {"refl", R"({"type":"","method":"m"})", "reflect param invalid", 0},
        {"refl", R"({"type":"T","method":"M"})", "no processor for refl", 0},
        {"refl", "not json", "", -10},
        {"apimsg", "[1]", "api message parse failed", 0},
        {"apimsg", "{bad", "api message parse failed", 0},
        {"apimsg", R"({"protocol":"p","method":"m","param":{}})", "no processor for apimsg", 0},
    };
    // Each case gets its own id, 101 to 106, so that an answer can be matched to its request.
    int id = 100;
    for (auto& k : cases) {
        ++id;
        // If this request were answered, its reply would come first and the id check below would
        // see 999.
        c->SendJson(Eval(999, "x", "js"));  // another type: never answered
        c->SendJson(Eval(id, k.code, k.type));
        auto ret = c->NextOfType(EVAL_RET);
        ASSERT_TRUE(ret) << k.code;
        EXPECT_EQ((*ret)["data"]["id"], id) << k.code;
        const Json& r = (*ret)["data"]["ret"];
        EXPECT_EQ(r["success"], false);
        EXPECT_EQ(r["error"]["code"], -10010) << k.code;
        EXPECT_EQ(r["error"]["rawcode"], k.rawcode) << k.code;
        // An empty message in the table means that the wording is not pinned for that case.
        if (!k.message.empty()) {
            EXPECT_EQ(r["error"]["message"], k.message) << k.code;
        }
        if (k.rawcode == -10) {
            EXPECT_NE(r["error"]["message"].get<std::string>().find("/n"), std::string::npos);
        }
    }
    // A processor that takes the request answers later, from any thread.
    std::mutex m;
    // A copy of the request, kept because the answer is sent after the processor has returned; its
    // id routes the result back to the caller.
    std::optional<UIEvalData> taken;
    // Returning true claims the request, so no error goes out and the browser waits until
    // SendEvalResult is called. The processor runs without an Update, off the test thread, hence
    // the lock.
    m_service->SetOnProcessEvalRefl([&](const UIEvalRefl& refl, const UIEvalData& data) {
        std::lock_guard l(m);
        if (refl.type == "T") taken = data;
        return refl.type == "T";
    });
    c->SendJson(Eval(7, R"({"type":"T","method":"M","param":{"a":1}})", "refl"));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard l(m);
        return taken.has_value();
    }));
    EXPECT_FALSE(c->Next(100ms));
    std::thread answer([&] { m_service->SendEvalResult(*taken, APIResult::Success(Json(5)).ToJsonValue()); });
    answer.join();
    auto ret = c->NextOfType(EVAL_RET);
    ASSERT_TRUE(ret);
    EXPECT_EQ((*ret)["data"].dump(), R"({"id":7,"ret":{"data":5,"error":null,"success":true}})");
}

TEST_F(DevToolProtocol, GameEvaluationIsAnsweredByTheBrowser) {
    auto c = Connect();
    ASSERT_TRUE(c->NextOfType(FRAME));
    Json frame = OpenPage(*c);
    c->SendJson(Evt(FindId(frame, int(UIDrawCmdType::Button), "text", "eval"), "click"));
    UpdateAfterEvents();
    // The click's callback ran in the update before this one; as with a query, the message it
    // raised is sent by the next update.
    m_service->Update();
    auto eval = c->NextOfType(EVAL);
    ASSERT_TRUE(eval);
    EXPECT_EQ((*eval)["data"]["code"], "1+2");
    EXPECT_EQ((*eval)["data"]["ret"], true);
    // The answer must repeat the id of the request, which is how the waiting callback is found.
    c->SendJson(Json{{"data", {{"id", (*eval)["data"]["id"]}, {"ret", 3}}}, {"type", EVAL_RET}, {"ts", 0}});
    // No Update is needed here: the callback runs when the answer arrives, so the case just polls.
    EXPECT_TRUE(WaitFor([&] { return Page()->evalAnswer.load() == 3; }));
}

TEST_F(DevToolProtocol, MalformedTextIsLoggedAndTheConnectionStays) {
    std::vector<std::string> errors;
    std::mutex m;
    DevToolUISetttings::SetLogCallbackHook([&](const std::string& msg, bool isError) {
        std::lock_guard l(m);
        if (isError) errors.push_back(msg);
    });
    auto c = Connect();
    ASSERT_TRUE(c->NextOfType(FRAME));
    for (const char* text :
         {"{", R"({"type":2,"data":{"id":3}})", R"({"type":5})", R"({"type":"2"})", "null"})
        c->Send(text);
    // A type this side does not know is ignored without a failure log.
    for (const char* text : {R"({"type":42})", R"({"type":-3,"data":{}})"})
        c->Send(text);
    // A message without a type reads as type 0 (init): the cached frame comes back.
    c->Send(R"({"data":null})");
    // Messages of one connection are handled in order, so this reply also shows that the texts
    // sent earlier have been dealt with and their errors logged.
    EXPECT_TRUE(c->NextOfType(FRAME)) << "still served after bad input; no type reads as init";
    ASSERT_TRUE(WaitFor([&] { return m_service->source()->ForceUpdatePending(); }));
    // Removed while errors and m still exist, because the hook refers to both.
    DevToolUISetttings::SetLogCallbackHook(nullptr);
    std::lock_guard l(m);
    // Five texts were sent in the first loop and four of them log an error: 4 × 2 = 8 lines. The
    // unknown types and the message without a type add none.
    EXPECT_EQ(errors.size(), 8u) << "two lines (message, trace) for each of the four bad texts";
}

TEST_F(DevToolProtocol, ReceivedEventTextGoesToTheConsole) {
    std::vector<std::string> lines;
    std::mutex m;
    DevToolUISetttings::SetConsoleHook([&](const std::string& line) {
        std::lock_guard l(m);
        lines.push_back(line);
    });
    auto c = Connect();
    ASSERT_TRUE(c->NextOfType(FRAME));
    const std::string text = Evt("Button-9", "click").dump();
    c->Send(text);
    // The init serves as a marker: once its frame is back, the event sent before it has been
    // handled and its line can be counted.
    c->SendJson(Json{{"type", INIT}});
    ASSERT_TRUE(c->NextOfType(FRAME));
    DevToolUISetttings::SetConsoleHook(nullptr);
    std::lock_guard l(m);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), text), 1) << "the raw text, once";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Json{{"type", INIT}}.dump()), 0) << "evt only";
}

TEST_F(DevToolProtocol, SecondBrowserReplacesTheFirst) {
    auto first = Connect();
    ASSERT_TRUE(first->NextOfType(FRAME));
    auto second = Connect();
    ASSERT_TRUE(second->NextOfType(FRAME));
    // The request comes from the second client, so both the cached frame and the rebuilt one must
    // go there, while the first client stays connected and hears nothing.
    second->SendJson(Json{{"type", INIT}});
    ASSERT_TRUE(second->NextOfType(FRAME));
    ASSERT_TRUE(WaitFor([&] { return m_service->source()->ForceUpdatePending(); }));
    m_service->Update();
    EXPECT_TRUE(second->NextOfType(FRAME));
    EXPECT_FALSE(first->Next(200ms));
}

// Another client that connects and leaves (even a bare connect and close) hands the updates back
// to the page that is still open: it gets the cached frame at once and every later frame.
TEST_F(DevToolProtocol, AClientThatComesAndGoesLeavesThePageItsUpdates) {
    auto page = Connect();
    ASSERT_TRUE(page->NextOfType(FRAME));
    // The bare client closes without reading anything; the other one takes its frame first, as a
    // real page would.
    for (const bool bare : {true, false}) {
        auto other = Connect(!bare);
        if (!bare) {
            ASSERT_TRUE(other->NextOfType(FRAME));
        }
        other->Close();
        // The page sent no request for this frame: the other client's departure alone triggers it.
        EXPECT_TRUE(page->NextOfType(FRAME)) << (bare ? "bare" : "page-like") << ": the cached frame again";
        page->SendJson(Evt("devt_main", "click", "proto"));
        UpdateAfterEvents();
        EXPECT_TRUE(page->NextOfType(FRAME)) << (bare ? "bare" : "page-like") << ": the next frame";
    }
}

TEST_F(DevToolProtocol, AccessTokenIsRequiredForSocketAndPage) {
    EXPECT_EQ(UpgradeStatus(m_port, "/"), 403);
    EXPECT_EQ(UpgradeStatus(m_port, "/?token=wrong"), 403);
    EXPECT_EQ(UpgradeStatus(m_port, "/?token=" + m_token), 101);
    // With a valid token an unknown path gives 404, while a missing or wrong token gives 403.
    EXPECT_EQ(UpgradeStatus(m_port, "/other?token=" + m_token), 404);
    EXPECT_EQ(HttpGet(m_port, "/"), 403);
    // The right token without its first character, so a comparison that accepts a partial match
    // would fail here.
    EXPECT_EQ(HttpGet(m_port, "/?token=" + m_token.substr(1)), 403);
    std::string body, cookie;
    EXPECT_EQ(HttpGet(m_port, "/?token=" + m_token, &body, "", &cookie), 200);
    EXPECT_NE(body.find("<html"), std::string::npos);
    ASSERT_FALSE(cookie.empty());
    // Keeps the name=value part before the first semicolon, which is what a browser sends back;
    // the attributes after it stay out of the request.
    std::string cookiePair = cookie.substr(0, cookie.find(';'));
    // The script is refused without credentials and served with either the cookie or the token, so
    // links inside the page can rely on the cookie.
    EXPECT_EQ(HttpGet(m_port, "/js/app.js"), 403);
    EXPECT_EQ(HttpGet(m_port, "/js/app.js", nullptr, cookiePair), 200);
    EXPECT_EQ(HttpGet(m_port, "/js/app.js?token=" + m_token), 200);
    // These carry a valid token, so the 404 comes from the path: either it climbs out of the
    // served folder or it names a file that is not offered.
    for (const char* bad : {"/../CMakeLists.txt", "/js/../../README.md",
                            "/node_modules/bootstrap/package.json", "/.git/config", "/package.json"})
        EXPECT_EQ(HttpGet(m_port, std::string(bad) + "?token=" + m_token), 404) << bad;
    // The toast names the page address with the token.
    std::lock_guard l(m_lock);
    ASSERT_FALSE(m_toasts.empty());
    EXPECT_EQ(m_toasts.back(),
              "QOVDevTool WebSocket|http://127.0.0.1:" + std::to_string(m_port) + "/?token=" + m_token);
}

TEST_F(DevToolProtocol, PortTakenGivesTheNextPort) {
    boost::asio::io_context ioc;
    // Listens on all interfaces with a port the system picks, and keeps it for the whole case so
    // that the loopback bind to the same port fails.
    boost::asio::ip::tcp::acceptor taken(ioc, {boost::asio::ip::make_address("0.0.0.0"), 0});
    int port = taken.local_endpoint().port();
    // 65535 is the highest TCP port, so there would be no next one to try.
    if (port >= 65535) GTEST_SKIP() << "no port above the one taken";
    DevToolUISample other;
    auto second = DevToolService::Create(&other, port, std::string("127.0.0.1"));
    int got = second->render()->socket().port();
    // Greater rather than exactly one more, since the following port may be in use as well.
    EXPECT_GT(got, port);
    EXPECT_TRUE(second->render()->socket().IsListening());
    EXPECT_EQ(second->render()->socket().getSocketAddress(), "ws://127.0.0.1:" + std::to_string(got));
    {
        std::lock_guard l(m_lock);
        EXPECT_EQ(m_toasts.back().rfind(
                      "QOVDevTool WebSocket|http://127.0.0.1:" + std::to_string(got) + "/?token=", 0),
                  0u);
    }
    second->Destroy();
    // The address asked for is bound exactly: one that is not this machine's is given up on.
    DevToolUISample third;
    auto foreign = DevToolService::Create(&third, 0, std::string("192.0.2.1"));
    // Create still returns a service when the bind fails; it just has no server behind its socket.
    EXPECT_FALSE(foreign->render()->socket().HasServer());
    foreign->Destroy();
}

TEST_F(DevToolProtocol, SlowBrowserGetsTheLatestFrameAndEveryAction) {
    auto c = Connect(false);  // connected, but not reading
    ASSERT_TRUE(WaitFor([&] { return m_service->render()->ConnectionOpen(); }));
    const int rounds = 300;
    // 300 frames of 200 KiB are 60,000 KiB, about 59 MiB, far more than socket buffers usually
    // hold, so the server has to keep messages waiting while the client does not read.
    std::string big(200 * 1024, 'x');
    for (int i = 0; i < rounds; ++i) {
        auto frame = std::make_shared<UIFrameData>();
        frame->draw_commands.push_back(
            UIDrawCmd{UIDrawCmdType::Text, Json{{"text", std::to_string(i)}, {"pad", big}}});
        m_service->source()->SendFrameData(frame);
        m_service->source()->SendAction(
            UIActionData{"Toast-" + std::to_string(i), UIActionType::Toast, Json::object()});
    }
    c->StartReading();
    int frames = 0, actions = 0;
    std::string lastFrame;
    // Frames and actions may finish in either order, so the loop needs both the last frame, "299",
    // and all 300 actions before it ends.
    while (lastFrame != std::to_string(rounds - 1) || actions < rounds) {
        auto msg = c->NextJson(10s);
        ASSERT_TRUE(msg) << "frames " << frames << " actions " << actions;
        if ((*msg)["type"] == FRAME) {
            if ((*msg)["data"]["draw_commands"][0]["cmd"] != int(UIDrawCmdType::Text))
                continue;  // the sample's frame
            ++frames;
            lastFrame = (*msg)["data"]["draw_commands"][0]["parameters"]["text"];
        } else if ((*msg)["type"] == ACTION) {
            // The expected number is the count so far, so a lost, repeated or swapped action fails
            // at once.
            EXPECT_EQ((*msg)["data"]["id"], "Toast-" + std::to_string(actions)) << "actions arrive in order";
            ++actions;
        }
    }
    EXPECT_EQ(actions, rounds);
    EXPECT_LT(frames, rounds) << "waiting frames were replaced by newer ones";
}

TEST_F(DevToolProtocol, DestroyStopsTheServerAndRunsCloseHandlers) {
    auto c = Connect();
    ASSERT_TRUE(c->NextOfType(FRAME));
    EXPECT_TRUE(m_service->render()->ConnectionOpen());
    m_service->Destroy();
    EXPECT_FALSE(m_service->DevToolEnable());
    EXPECT_FALSE(m_service->render()->ConnectionOpen());
    EXPECT_FALSE(m_service->render()->socket().IsListening());
    // The close reaches the client asynchronously, so it is waited for, unlike the server's own
    // state above.
    EXPECT_TRUE(WaitFor([&] { return c->Closed(); }));
    // Nothing listens on the port any more, so connecting throws instead of returning a status.
    EXPECT_THROW(UpgradeStatus(m_port, "/?token=" + m_token), std::exception);
    m_service->SendEvalResult(UIEvalData{1, "", "refl", true}, Json(1));  // no source: nothing happens
    for (int i = 0; i < 3; ++i)
        m_service->Update();
    EXPECT_FALSE(m_service->render()->socket().IsListening()) << "Update after Destroy restarts nothing";
    EXPECT_THROW(UpgradeStatus(m_port, "/?token=" + m_token), std::exception);
    // The same object can be started again after Destroy. m_port and m_token still hold the values
    // of the first run, and TearDown stops the new server.
    m_service->start(&m_sample, 0, std::string("127.0.0.1"));
    EXPECT_TRUE(m_service->DevToolEnable());
}
