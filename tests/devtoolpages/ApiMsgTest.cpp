// "apimsg" requests from the browser go over the main channel to the reference game server.
#include "FrameworkFixture.h"
#include "GameServer.h"
#include "network/NetworkManager.h"

namespace {

using FrameworkTest::ErrorCode;
using FrameworkTest::Json;
using GameServer::ReplyRule;

class ApiMsgTest : public FrameworkTest::FrameworkFixture {
protected:
    void Connect() {
        GameServer::GameServerOptions options;
        options.rules["ask"] = ReplyRule{ReplyRule::Kind::Rename, "answer", std::string(R"({"gold":42})")};
        options.rules["plain"] = ReplyRule{ReplyRule::Kind::Fixed, "", std::string("not json")};
        options.rules["mute"] = ReplyRule{ReplyRule::Kind::NoReply};
        m_server = std::make_unique<GameServer::Server>(std::move(options));
        m_server->Start();
        bool connected = false;
        Network::NetworkManager::Main().OpenConnection("127.0.0.1", m_server->Port(),
                                                       [&] { connected = true; });
        for (int i = 0; i < 2000 && !connected; ++i) {
            Engine::Runtime::Step(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ASSERT_TRUE(connected);
    }
    void TearDown() override {
        if (m_server) m_server->Stop();
        FrameworkFixture::TearDown();
    }
    std::unique_ptr<GameServer::Server> m_server;
};

TEST_F(ApiMsgTest, CallsAreAnsweredWithTheResponseAndSendsWithNull) {
    Connect();
    struct Case {
        Json request;
        Json data;
    };
    const Case cases[] = {
        {{{"method", "ask"}, {"protocol", "answer"}, {"iscall", true}},
         {{"msg", "answer"}, {"result", {{"gold", 42}}}}},
        {{{"method", "hello"}, {"param", {{"x", 1}}}, {"iscall", true}},
         {{"msg", "hello"}, {"result", {{"x", 1}}}}},
        {{{"method", "hello"}, {"param", {{"list", {1, "two"}}}}, {"iscall", true}},
         {{"msg", "hello"}, {"result", {{"list", {1, "two"}}}}}},
        {{{"method", "plain"}, {"iscall", true}}, {{"msg", "plain"}, {"result", "not json"}}},
        {{{"method", "note"}, {"param", {{"text", "für"}}}, {"iscall", false}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.dump());
        const Json answer = Evaluate("apimsg", c.request);
        ASSERT_EQ(ErrorCode(answer), 0) << answer.dump();
        EXPECT_EQ(answer["data"], c.data);
    }
    // What the server saw, in order: the payloads as the request's result text.
    ASSERT_TRUE(StepUntil([&] {
        const auto sessions = m_server->Sessions();
        return !sessions.empty() && sessions.back().envelopes.size() >= 5;
    }));
    const auto envelopes = m_server->Sessions().back().envelopes;
    std::vector<std::string> seen;
    for (const auto& e : envelopes) {
        if (e.msg != "heart") seen.push_back(e.msg + "=" + e.result.value_or("null"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"ask=null", R"(hello={"x":1})", R"(hello={"list":[1,"two"]})",
                                              "plain=null", R"(note={"text":"für"})"}));
    // The channels page shows the connection and the newest message first: the last request,
    // unless the server's echo of it (a push of the same name) has arrived already.
    const auto frame = BuildFrame("channels");
    EXPECT_EQ(frame.texts.at("text.main-state"), "connected, 127.0.0.1:" + std::to_string(m_server->Port()));
    const std::string& newest = frame.texts.at("collapsebegin.main-msg-0");
    const bool echoFirst = newest.find("in  push  note") != std::string::npos;
    const std::string row = echoFirst ? "1" : "0";
    const std::string& request = frame.texts.at("collapsebegin.main-msg-" + row);
    EXPECT_NE(request.find("out  request  note"), std::string::npos) << newest << "\n" << request;
    EXPECT_NE(frame.texts.at("element.main-body-" + row).find(R"("text": )"), std::string::npos);
    // The once-handlers are gone after their answers.
    EXPECT_FALSE(Network::NetworkManager::Main().HasResponse("answer"));
    EXPECT_FALSE(Network::NetworkManager::Main().HasResponse("hello"));
}

TEST_F(ApiMsgTest, SilenceClosureAndTakenNamesAreAnsweredWithErrors) {
    Connect();
    // A silent server: the wait ends after the channel's timeout in game time.
    Json answer = Evaluate("apimsg", {{"method", "mute"}, {"iscall", true}}, 0.1f);
    EXPECT_EQ(ErrorCode(answer), -10004) << answer.dump();
    EXPECT_NE(answer["error"]["message"].get<std::string>().find("no 'mute' within 3 s"), std::string::npos);
    EXPECT_FALSE(Network::NetworkManager::Main().HasResponse("mute"));

    // The game's own handler is never replaced.
    int gameHandled = 0;
    Network::NetworkManager::Main().RegisterResponse("news", std::function<void()>([&] { ++gameHandled; }),
                                                     false);
    answer = Evaluate("apimsg", {{"method", "news"}, {"iscall", true}});
    EXPECT_EQ(ErrorCode(answer), -10006) << answer.dump();
    answer = Evaluate("apimsg", {{"method", "news"}, {"iscall", false}});
    EXPECT_EQ(ErrorCode(answer), 0);
    EXPECT_TRUE(StepUntil([&] { return gameHandled == 1; }));

    // An empty request name.
    EXPECT_EQ(ErrorCode(Evaluate("apimsg", {{"method", ""}, {"iscall", true}})), -10007);

    // The server goes away while a call waits.
    SendEval(900, "apimsg", {{"method", "mute"}, {"iscall", true}});
    // Small steps: the whole wait stays well inside the call's timeout.
    ASSERT_TRUE(
        StepUntil([] { return Network::NetworkManager::Main().HasResponse("mute"); }, 1.0f / 6000.0f));
    m_server->DropConnections();
    const auto closed = StepUntilAnswer(1.0f / 6000.0f);
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["data"]["id"], 900);
    EXPECT_EQ(ErrorCode((*closed)["data"]["ret"]), -10004) << closed->dump();
    EXPECT_NE((*closed)["data"]["ret"]["error"]["message"].get<std::string>().find("closed before"),
              std::string::npos);

    // A closed channel is answered at once, without sending.
    answer = Evaluate("apimsg", {{"method", "ask"}, {"iscall", true}});
    EXPECT_EQ(ErrorCode(answer), -10004);
    EXPECT_NE(answer["error"]["message"].get<std::string>().find("not connected"), std::string::npos);
    answer = Evaluate("apimsg", {{"method", "ask"}, {"iscall", false}});
    EXPECT_EQ(ErrorCode(answer), -10004);
}

}  // namespace
