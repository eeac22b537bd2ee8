// The main channel's request/response protocol against the reference game server.
#include "NetTestSupport.h"
#include "async/Await.h"
#include "network/MainChannel.h"
#include "network/ScriptBindings.h"
#include "script/ObjectHandle.h"
#include "script/ScriptDomain.h"
#include "script/ScriptError.h"

using GameServer::GameServerOptions;
using GameServer::ReplyRule;
using Network::Async2SyncResponse;
using Network::JProtocol;
using Network::MainChannel;

namespace {

using Result = MainChannel::Result;
using TextHandler = std::function<void(const Result&)>;

// Each test calls Connect itself, after filling in the reply rules, so a test can also exercise
// the channel with no server behind it.
class MainChannelTest : public NetTest::NetTest {
protected:
    void Connect(GameServerOptions options = {}) {
        StartServer(std::move(options));
        bool connected = false;
        m_channel.OpenConnection("127.0.0.1", Port(), [&] { connected = true; });
        ASSERT_TRUE(StepUntil([&] { return connected; }));
        // Pushes reach only sessions whose handshake the server thread has taken in.
        ASSERT_TRUE(Server().WaitUntil(
            [](const auto& s) { return !s.empty() && s.back().clientPublicKey.has_value(); }));
    }
    // m_channel refers to the object m_owned holds, so nothing may use it after the reset; the
    // base clean-up therefore comes last.
    void TearDown() override {
        m_owned.reset();  // no socket callback may run while the engine resets
        NetTest::TearDown();
    }
    // Held by pointer so that TearDown can destroy the channel early: a plain member would live
    // until the fixture's destructor, which runs after TearDown. It must stay declared before
    // m_channel, because members are initialised in declaration order and the reference is bound
    // to *m_owned.
    std::unique_ptr<MainChannel> m_owned = std::make_unique<MainChannel>("Main");
    MainChannel& m_channel = *m_owned;
};

TEST_F(MainChannelTest, HeartbeatIsAnsweredAtOnceWhileTheMainThreadIsBlocked) {
    GameServerOptions options;
    options.heartbeatPeriodMs = 30;
    Connect(options);
    int handled = 0;
    // Registered only to be counted: if a heartbeat were dispatched like an ordinary message,
    // handled would rise above 0.
    m_channel.RegisterResponse("heart", TextHandler([&](const Result&) { ++handled; }), false);
    // No frame runs while we wait: only the receive worker can answer.
    ASSERT_TRUE(Server().WaitUntil([](const auto& s) { return s.back().heartbeatReplies >= 3; }));
    const auto envelopes = Server().Sessions().back().envelopes;
    ASSERT_FALSE(envelopes.empty());
    EXPECT_EQ(envelopes[0].msg, "heart");
    // The reply carries a null result, not an empty string, and its JSON text still spells the key
    // out.
    EXPECT_FALSE(envelopes[0].result.has_value());
    EXPECT_EQ(envelopes[0].ToJson(), R"({"msg":"heart","result":null})");
    // The predicate never holds, so frames run until the 0.05 limit. That gives a heartbeat queued
    // for the main thread its chance to reach the handler before the count is checked.
    StepUntil([] { return false; }, 0.05);
    EXPECT_EQ(handled, 0);  // the heartbeat reaches no handler
    EXPECT_TRUE(Log().Contains("Response:heart  1"));
}

TEST_F(MainChannelTest, SendAndWaitGivesTheAnswerOrTimesOut) {
    GameServerOptions options;
    // The answer comes back under another name than the request: "ask" is sent, "answer" arrives
    // with the text 42, whatever the payload was.
    options.rules["ask"] = ReplyRule{ReplyRule::Kind::Rename, "answer", std::string("42")};
    options.rules["mute"] = ReplyRule{ReplyRule::Kind::NoReply};
    Connect(options);

    auto answered = std::make_shared<Async2SyncResponse>("ask", "answer");
    auto task = m_channel.SendAndWait(answered, std::string("q"));
    ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result(), std::optional<std::string>("42"));
    EXPECT_FALSE(answered->IsTimeout());

    // The server stays silent on "mute", so only the timeout can complete this task.
    auto silent = std::make_shared<Async2SyncResponse>("mute", "never");
    auto timedOut = m_channel.SendAndWait(silent, std::nullopt);
    // 2.9 s of game time: still waiting.
    for (int k = 0; k < 29; ++k)
        Engine::Runtime::Step(0.1f);
    EXPECT_FALSE(timedOut.IsCompleted());
    ASSERT_TRUE(StepUntil([&] { return timedOut.IsCompleted(); }, 5, 0.1f));
    EXPECT_TRUE(silent->IsTimeout());
    // No text was stored in silent beforehand, so the timed-out task yields an empty optional; a
    // Result set earlier would come through instead, as the test without a connection shows.
    EXPECT_FALSE(timedOut.Result().has_value());
    // The wait stays registered as a once-handler until a message of its name arrives.
    EXPECT_TRUE(m_channel.HasResponse("never"));
}

TEST_F(MainChannelTest, OnceHandlersDuplicatesAndUnknownNames) {
    GameServerOptions options;
    options.rules["push"] = ReplyRule{ReplyRule::Kind::Fixed, "", std::string("p")};
    Connect(options);

    std::vector<std::string> calls;
    m_channel.RegisterResponse("push", TextHandler([&](const Result&) { calls.push_back("old"); }), false);
    // Registering a name again replaces its handler and logs a line about the duplicate; "old"
    // therefore never shows up in calls.
    m_channel.RegisterResponse("push", TextHandler([&](const Result&) {
                                   calls.push_back("once");
                                   // A once-handler is removed before it runs: it may register again.
                                   m_channel.RegisterResponse(
                                       "push", TextHandler([&](const Result&) { calls.push_back("again"); }),
                                       true);
                               }),
                               true);
    EXPECT_TRUE(Log().Contains("已存在相同的ResponseName: push"));
    // Cleared so that the later check for the duplicate line sees only what the registration
    // inside the handler logs.
    Log().Clear();
    // Three replies meet two once-handlers: the first runs "once", which registers "again", the
    // second runs "again", and the third finds no handler and is logged as such. Waiting for that
    // last line ensures that all three were processed.
    for (int k = 0; k < 3; ++k)
        m_channel.Send("push", std::nullopt, false);
    ASSERT_TRUE(StepUntil([&] { return Log().Contains("接收到没有回调的消息 msg：push  p"); }));
    EXPECT_EQ(calls, (std::vector<std::string>{"once", "again"}));
    EXPECT_FALSE(Log().Contains("已存在相同的ResponseName"));  // re-registering after removal is no duplicate
    // A request without a payload is logged with nothing after the two spaces.
    EXPECT_TRUE(Log().Contains("Request:push  "));
    EXPECT_TRUE(Log().Contains("Response:push  p"));
}

TEST_F(MainChannelTest, HandlerKindsAndMatchingByResponseName) {
    GameServerOptions options;
    options.rules["getHero"] =
        ReplyRule{ReplyRule::Kind::Rename, "hero", std::string(R"({"id":7,"name":"x"})")};
    options.rules["ping"] = ReplyRule{ReplyRule::Kind::Rename, "pong", std::nullopt};
    Connect(options);

    // Starts as JSON null, which the wait below reads as "not arrived yet".
    Engine::Json hero;
    int pongs = 0;
    int stray = 0;
    // A decoy under the request's name: the reply is matched by "hero", so this handler must stay
    // silent.
    m_channel.RegisterResponse("getHero", TextHandler([&](const Result&) { ++stray; }), false);
    // The handler's parameter type selects what it receives: Json gets the parsed payload, Result
    // the raw text, and an empty parameter list nothing.
    m_channel.SendAndResponse(
        "getHero", "hero", std::string("7"),
        std::function<void(const Engine::Json&)>([&](const Engine::Json& j) { hero = j; }), true);
    // Passing false keeps the handler after its first call, so the plain Send that follows is
    // answered through it too and pongs reaches 2.
    m_channel.SendAndResponse("ping", "pong", std::nullopt, std::function<void()>([&] { ++pongs; }), false);
    m_channel.Send("ping", std::nullopt, false);
    ASSERT_TRUE(StepUntil([&] { return pongs == 2 && !hero.is_null(); }));
    EXPECT_EQ(hero["id"], 7);
    EXPECT_EQ(hero["name"], "x");
    // This key is not in the server's payload: the channel adds the response name to the parsed
    // object.
    EXPECT_EQ(hero[Network::JResponse::RESPONSE_NAME], "hero");
    EXPECT_EQ(stray, 0);  // the request's name matched nothing
}

TEST_F(MainChannelTest, ScriptHandlersTakeTheRawTextTheJsonValueOrNothing) {
    GameServerOptions options;
    options.rules["getHero"] =
        ReplyRule{ReplyRule::Kind::Rename, "hero", std::string(R"({"id":7,"name":"x"})")};
    options.rules["ping"] = ReplyRule{ReplyRule::Kind::Rename, "pong", std::nullopt};
    Connect(options);
    lua_State* L = Script::ScriptDomain::L();
    Script::ScriptDomain::RecordMainThread();
    Network::RegisterNetworkScriptBindings(L);
    Script::PushObject<MainChannel>(L, &m_channel);
    lua_setglobal(L, "channel");
    // Runs a chunk and returns its single result as text, with nil as "". The text is copied
    // before the pop because Lua guarantees the pointer only while the value is on the stack.
    auto run = [&](const std::string& code) {
        Script::ScriptDomain::LoadText(L, code, "=handlers");
        Script::ScriptDomain::Call(L, 0, 1);
        std::string result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return result;
    };
    // A bare Lua function is a JSON handler, while Network.TextHandler marks one that wants the
    // raw text. The second registration for 'hero' replaces the first, so got.json is never set.
    run(R"(
        got = {}
        channel:RegisterResponse('hero', function(hero) got.json = hero.name end, false)
        channel:SendAndResponse('getHero', 'hero', '7', Network.TextHandler(function(text) got.text = text end), true)
        channel:SendAndResponse('ping', 'pong', nil, Network.TextHandler(function(text) got.none = text == nil end), true)
        return ''
    )");
    // got.none is a boolean once its handler has run, so comparing with nil detects arrival for
    // true and false alike; the value itself is checked further down.
    ASSERT_TRUE(
        StepUntil([&] { return run("return tostring(got.text ~= nil and got.none ~= nil)") == "true"; }));
    // The text is exactly what the server sent, without the response name that a parsed object
    // gains.
    EXPECT_EQ(run("return got.text"), R"({"id":7,"name":"x"})");
    EXPECT_EQ(run("return tostring(got.none) .. ' ' .. tostring(got.json)"),
              "true nil");  // one handler per name
    // The argument is checked when the text handler is made, not when a message arrives, and the
    // Lua error surfaces in C++ as a ScriptException.
    try {
        run("Network.TextHandler('not a function')");
        ADD_FAILURE() << "a text handler of a string was made";
    } catch (const Script::ScriptException& e) {
        EXPECT_NE(e.Message().find("bad argument #1 to 'Network.TextHandler' (function expected"),
                  std::string::npos);
    }
}

TEST_F(MainChannelTest, NonAsciiPayloadTravelsEscapedAndArrivesUnchanged) {
    Connect();
    // Covers two-, three- and four-byte UTF-8 as well as quotes, a backslash and control
    // characters.
    const std::string text = "\xE5\x8B\x87\xE8\x80\x85 \"caf\xC3\xA9\" \\ \n\t \xF0\x9F\x83\x8F";
    Result got;
    m_channel.SendAndResponse("echo", "echo", text, TextHandler([&](const Result& r) { got = r; }), true);
    ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
    EXPECT_EQ(*got, text);
    const auto bodies = Server().Sessions().back().bodies;
    ASSERT_EQ(bodies.size(), 1u);
    const std::string wire(bodies[0].begin(), bodies[0].end());
    // The comparison is byte for byte, so key order and upper-case hex digits matter. A character
    // beyond 16 bits becomes a surrogate pair: U+1F0CF less 0x10000 is 0xF0CF, whose upper bits
    // give D83C and lower ten bits DCCF.
    EXPECT_EQ(wire, R"({"msg":"echo","result":"\u52C7\u8005 \"caf\u00E9\" \\ \n\t \uD83C\uDCCF"})");
}

TEST_F(MainChannelTest, NotConnectedSendReportsAndSendAndWaitStillTimesOut) {
    std::vector<Network::SocketErrorInfo> errors;
    m_channel.onError = [&](const Network::SocketErrorInfo& e) { errors.push_back(e); };
    auto jr = std::make_shared<Async2SyncResponse>("req", "resp");
    // Preset to show that a timeout leaves Result untouched: the task later returns "before".
    jr->Result = std::string("before");
    auto task = m_channel.SendAndWait(jr, std::nullopt);
    // No frame has run yet, so the error must have been reported from within SendAndWait itself.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].socketError, 10057);
    ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }, 5, 0.1f));
    EXPECT_TRUE(jr->IsTimeout());
    EXPECT_EQ(task.Result(), std::optional<std::string>("before"));
}

TEST_F(MainChannelTest, HandlersSurviveReconnection) {
    Connect();
    int calls = 0;
    // Registered once, before the reconnection; the reply on the new connection must still find
    // it.
    m_channel.RegisterResponse("echo", TextHandler([&](const Result&) { ++calls; }), false);
    bool again = false;
    m_channel.Reconnection([&] { again = true; });
    ASSERT_TRUE(StepUntil([&] { return again; }));
    m_channel.Send("echo", std::string("x"), false);
    ASSERT_TRUE(StepUntil([&] { return calls == 1; }));
}

}  // namespace

// Request lines reach the log file and the channel record: credentials in a payload are masked
// there, the wire keeps them.
TEST_F(MainChannelTest, CredentialsAreMaskedInRequestLinesOnly) {
    GameServerOptions options;
    // Without a reply, the request stays the last entry in the channel's record, which is what the
    // final check reads.
    options.rules["signin"] = {ReplyRule::Kind::NoReply, "", std::nullopt, 0};
    Connect(options);
    // Two traps for the masking: "session" is also the value of "name", where it must stay
    // readable, and the session's value holds an escaped quote, which must not be taken for its
    // end.
    const std::string payload =
        R"({"accountId":"7","name":"session","password":"p","session":"s-e\"cret","token":"t1"})";
    m_channel.Send("signin", payload, false);
    ASSERT_TRUE(StepUntil([&] {
        const auto sessions = Server().Sessions();
        return !sessions.empty() && !sessions.back().envelopes.empty();
    }));
    EXPECT_EQ(Server().Sessions().back().envelopes.back().result, payload);
    EXPECT_TRUE(Log().Contains(
        R"(Request:signin  {"accountId":"7","name":"session","password":"***","session":"***","token":"***"})"));
    // "cret" is the part after the escaped quote, which would remain if masking stopped there.
    EXPECT_FALSE(Log().Contains("cret"));
    const auto entries = m_channel.Record().Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().text,
              R"({"accountId":"7","name":"session","password":"***","session":"***","token":"***"})");
}
