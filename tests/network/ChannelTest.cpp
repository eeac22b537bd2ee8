// Secured client and channels against the reference game server on loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdio>

#include "NetTestSupport.h"
#include "engine/Application.h"
#include "engine/Time.h"
#include "network/BattleChannel.h"
#include "network/DH64KeyPair.h"
#include "network/MainChannel.h"
#include "network/Packer.h"

using GameServer::Fault;
using GameServer::GameServerOptions;
using GameServer::SessionRecord;
using Network::BattleChannel;
using Network::Bytes;
using Network::JProtocol;
using Network::MainChannel;
using Network::NetError;
using Network::NetMessage;
using Network::SocketErrorInfo;

namespace {

// Drives real channels over loopback sockets and checks what comes out at both ends: callbacks and
// queues on the client, session records on the server, and lines in the log. The client side moves
// forward in frames, through Engine::Runtime::Step or StepUntil, while the server works on its own
// thread, so a test has to wait for a server record before comparing it. Server options are filled
// in before StartServer, and callbacks are attached before the connection opens so that nothing
// early is missed. Two small socket classes stand in for peers that do not answer a connect or do
// not read.
class ChannelTest : public NetTest::NetTest {
protected:
    // Succeeds once both ends are ready: the client's callback has run and the server holds the
    // client's public key. The && skips the wait on the server when the connection itself did not
    // come up.
    template <class Channel>
    bool Open(Channel& channel, int port) {
        bool connected = false;
        channel.OpenConnection("127.0.0.1", port, [&connected] { connected = true; });
        // The server thread may still be taking in the client's handshake; pushes before that
        // would find no ready session.
        return StepUntil([&] { return connected; }) && ServerHasClientHandshake();
    }
    // Looks at the newest session, so it also fits a server that has already seen earlier
    // connections. The empty check has to come first because back() on an empty vector is
    // undefined.
    bool ServerHasClientHandshake() {
        return Server().WaitUntil(
            [](const auto& s) { return !s.empty() && s.back().clientPublicKey.has_value(); });
    }

    // Records every onError call and whether the channel was still connected inside it.
    struct ErrorLog {
        // Entries at the same index in the two vectors belong to the same onError call.
        std::vector<SocketErrorInfo> errors;
        std::vector<bool> connectedInside;
        // Replaces whatever onError the channel had. The lambda holds this log and the channel by
        // reference, so neither may be moved while errors can still arrive.
        void Attach(Network::SocketChannel& channel) {
            channel.onError = [this, &channel](const SocketErrorInfo& info) {
                errors.push_back(info);
                // The state is sampled inside the callback, since a check made afterwards could
                // not tell whether the channel closed before or after reporting.
                connectedInside.push_back(channel.IsConnected());
            };
        }
    };

    // True from the given number of bodies upwards in the newest session, which suits a wait; a
    // test that needs the exact number compares the size afterwards.
    static bool SessionHas(const std::vector<SessionRecord>& sessions, std::size_t bodies) {
        return !sessions.empty() && sessions.back().bodies.size() >= bodies;
    }
};

// Copies the characters as they are, with no length prefix or terminator, so "hi" becomes the two
// bytes 68 69 in hex.
Bytes Body(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST_F(ChannelTest, HandshakeIsTypeOneThenPublicKeyLittleEndian) {
    StartServer();
    BattleChannel channel("Battle");
    ASSERT_TRUE(Open(channel, Port()));
    // The client may be connected before the server thread has recorded its handshake.
    ASSERT_TRUE(
        Server().WaitUntil([](const auto& s) { return !s.empty() && s[0].clientHandshake.size() == 9; }));
    const auto sessions = Server().Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    // Builds the nine bytes that are expected: the type byte 1, then the key from its lowest byte
    // up. Shifting by 8 * k and casting keeps one byte per round, so a key of 0x0102 would give 02
    // 01 followed by six zeros.
    Bytes expected{1};
    for (int k = 0; k < 8; ++k)
        expected.push_back(std::uint8_t(channel.PublicKey() >> (8 * k)));
    EXPECT_EQ(sessions[0].clientHandshake, expected);
    EXPECT_TRUE(Log().Contains("服务器连接成功"));
}

// Both directions must carry data before and after the reconnection. If one end kept its old
// cipher state while the other started over, "second" would come out garbled in the session record
// or in the echo.
TEST_F(ChannelTest, ReconnectionKeepsTheKeyAndRestartsBothCipherStates) {
    GameServerOptions options;
    options.rawBodies = true;
    StartServer(options);
    BattleChannel channel("Battle");
    std::vector<Bytes> received;
    channel.OnRecvBytes = [&](const NetMessage& m) { received.push_back(std::get<Bytes>(m)); };
    ASSERT_TRUE(Open(channel, Port()));
    channel.OnSend(Body("first"), false);
    // Waiting for the echo makes sure both directions have already ciphered something, so there is
    // an advanced state to restart.
    ASSERT_TRUE(StepUntil([&] { return received.size() == 1; }));

    bool reconnected = false;
    channel.Reconnection([&] { reconnected = true; });
    ASSERT_TRUE(StepUntil([&] { return reconnected; }));
    channel.OnSend(Body("second"), false);
    ASSERT_TRUE(StepUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0], Body("first"));
    EXPECT_EQ(received[1], Body("second"));  // deciphered right: both states started over

    const auto sessions = Server().Sessions();
    ASSERT_EQ(sessions.size(), 2u);
    // Equal keys in two separate sessions show that the key pair outlives the connection.
    EXPECT_EQ(sessions[0].clientPublicKey, sessions[1].clientPublicKey);
    // Exactly one body in the second session also shows that "first" was not sent again after the
    // reconnection.
    ASSERT_EQ(sessions[1].bodies.size(), 1u);
    EXPECT_EQ(sessions[1].bodies[0], Body("second"));
}

// Checks the limit of three queued messages sent per frame, with seven messages so that the last
// frame has a partial load.
TEST_F(ChannelTest, SevenQueuedFramesLeaveThreeThreeOne) {
    GameServerOptions options;
    options.rawBodies = true;
    StartServer(options);
    BattleChannel channel("Battle");
    ASSERT_TRUE(Open(channel, Port()));
    // No frame runs inside this loop, which is why all seven messages are still queued right after
    // it.
    for (int k = 0; k < 7; ++k)
        channel.OnSend(Body("m" + std::to_string(k)), false);
    EXPECT_EQ(channel.QueuedSendCount(), 7u);
    // The values are running totals, not amounts per frame: after the three steps the queue holds
    // 4, 1 and 0 messages.
    for (std::size_t expectedSent : {3u, 6u, 7u}) {
        Engine::Runtime::Step(1.0f / 60.0f);
        EXPECT_EQ(channel.QueuedSendCount(), 7u - expectedSent);
        // This wait accepts more bodies than expected, so the exact comparison after the pause is
        // what catches a frame that sends too many.
        ASSERT_TRUE(Server().WaitUntil([&](const auto& s) { return SessionHas(s, expectedSent); }));
        // Nothing more can arrive before the next frame's step.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(Server().Sessions().back().bodies.size(), expectedSent);
    }
    const auto bodies = Server().Sessions().back().bodies;
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(bodies[std::size_t(k)], Body("m" + std::to_string(k)));
}

TEST_F(ChannelTest, TwoMessagesInOneReceiveAreDeliveredInOrderInTheNextFrame) {
    StartServer();
    MainChannel channel("Main");
    std::vector<std::string> got;
    // Registered with false, the handler must still be in place for the second "push" after it has
    // taken the first.
    channel.RegisterResponse("push",
                             std::function<void(const MainChannel::Result&)>(
                                 [&](const MainChannel::Result& r) { got.push_back(r.value_or("")); }),
                             false);
    ASSERT_TRUE(Open(channel, Port()));
    Server().PushBatch({JProtocol{"push", std::string("one")}, JProtocol{"push", std::string("two")}});
    // Waits with WaitFor rather than StepUntil because no frame may run yet: a step would deliver
    // the messages, and neither the count of 2 nor the empty result below would hold.
    ASSERT_TRUE(WaitFor([&] { return channel.QueuedRecvCount() == 2; }));
    EXPECT_TRUE(got.empty());
    // One step has to hand over both messages; the three-per-frame limit seen on sending is not
    // what is tested here.
    Engine::Runtime::Step(1.0f / 60.0f);
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two"}));
}

TEST_F(ChannelTest, ChannelsRecordTheirLastMessages) {
    GameServerOptions raw;
    raw.rawBodies = true;
    StartServer(raw);
    BattleChannel battle("Battle");
    int echoed = 0;
    battle.OnRecvBytes = [&](const NetMessage&) { ++echoed; };
    ASSERT_TRUE(Open(battle, Port()));
    battle.OnSend(Body("hi"), false);
    ASSERT_TRUE(StepUntil([&] { return echoed == 1; }));
    // One exchange leaves two entries, the sent body and its echo, oldest first.
    auto entries = battle.Record().Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, Network::ChannelRecordKind::Sent);
    EXPECT_EQ(entries[1].kind, Network::ChannelRecordKind::Received);
    // Raw bodies are recorded as hex text: 'h' is 0x68 and 'i' is 0x69, which gives "6869".
    EXPECT_EQ(entries[0].text, "6869");
    EXPECT_EQ(entries[1].text, "6869");
    EXPECT_EQ(battle.Address(), "127.0.0.1");
    EXPECT_EQ(battle.Port(), Port());
    // The client closes before the server stops, and the raw server has to be gone before the
    // second half starts one with default options.
    battle.CloseConnection("done", false);
    Server().Stop();

    // Main channel: requests, answers taken by a one-answer handler, and pushes.
    StartServer();
    MainChannel main("Main");
    bool answered = false;
    main.RegisterResponse("news", std::function<void()>([] {}), false);
    ASSERT_TRUE(Open(main, Port()));
    // The first name is the request and the second the answer waited for; they are equal here, and
    // the server answers with the value it was sent.
    main.SendAndResponse("ask", "ask", std::string("1"), std::function<void()>([&] { answered = true; }),
                         true);
    ASSERT_TRUE(StepUntil([&] { return answered; }));
    Server().Push(JProtocol{"news", std::nullopt});
    // The "news" handler does nothing that could be observed, so the test waits for the third
    // record entry instead.
    ASSERT_TRUE(StepUntil([&] { return main.Record().Entries().size() == 3; }));
    entries = main.Record().Entries();
    EXPECT_EQ(entries[0].kind, Network::ChannelRecordKind::Request);
    EXPECT_EQ(entries[1].kind, Network::ChannelRecordKind::Response);
    EXPECT_EQ(entries[2].kind, Network::ChannelRecordKind::Push);
    EXPECT_EQ(entries[1].name + "=" + entries[1].text, "ask=1");
    // A push without a result is recorded as having no text, which is different from having an
    // empty text.
    EXPECT_FALSE(entries[2].hasText);
}

TEST_F(ChannelTest, FrameSplitAcrossReceivesIsDeliveredOnceWhole) {
    StartServer();
    MainChannel channel("Main");
    std::vector<std::string> got;
    channel.RegisterResponse("split",
                             std::function<void(const MainChannel::Result&)>(
                                 [&](const MainChannel::Result& r) { got.push_back(r.value_or("")); }),
                             false);
    ASSERT_TRUE(Open(channel, Port()));
    Server().PushSplit(JProtocol{"split", std::string(300, 'z')}, 7, 100);
    // This pause and the 0.02 s of stepping below add up to about 60 ms. They must end before the
    // second part is sent, so they have to stay well under the 100 given to PushSplit.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    // A condition that is never true turns StepUntil into "run frames for this long"; its false
    // result is expected and ignored. Other tests use the same idiom.
    StepUntil([] { return false; }, 0.02);  // steps while only the first part is in
    EXPECT_TRUE(got.empty());
    ASSERT_TRUE(StepUntil([&] { return !got.empty(); }));
    // Further frames give a second delivery of the same message the chance to show up before the
    // count is checked.
    StepUntil([] { return false; }, 0.05);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::string(300, 'z'));
}

// With the stream trickling in, neither the nine handshake bytes nor a frame's length and body can
// be expected in one receive, so the client has to gather each of them.
TEST_F(ChannelTest, ByteByByteDeliveryGathersHandshakeAndFrames) {
    GameServerOptions options;
    options.byteByByte = true;
    options.byteDelayMs = 1;
    options.welcome = JProtocol{"welcome", std::string("hi")};
    StartServer(options);
    MainChannel channel("Main");
    std::vector<std::string> got;
    // The explicit std::function type names the handler form that takes a result, as opposed to
    // the std::function<void()> form that other tests pass. One object serves both names, so the
    // vector keeps the order of arrival.
    auto record = std::function<void(const MainChannel::Result&)>(
        [&](const MainChannel::Result& r) { got.push_back(r.value_or("")); });
    channel.RegisterResponse("welcome", record, false);
    channel.RegisterResponse("echo", record, false);
    ASSERT_TRUE(Open(channel, Port()));
    // Two characters of three UTF-8 bytes each, so slow delivery also cuts through the middle of a
    // character.
    channel.Send("echo", std::string("\xE4\xBD\xA0\xE5\xA5\xBD"), false);
    // The limit is raised to 10 because the server pauses between single bytes.
    ASSERT_TRUE(StepUntil([&] { return got.size() == 2; }, 10));
    EXPECT_EQ(got, (std::vector<std::string>{"hi", "\xE4\xBD\xA0\xE5\xA5\xBD"}));
}

TEST_F(ChannelTest, CipheredBytesBehindTheHandshakeInOneReceiveAreKept) {
    GameServerOptions options;
    options.welcome = JProtocol{"welcome", std::string("first frame")};
    StartServer(options);
    MainChannel channel("Main");
    MainChannel::Result got;
    // Must be registered before opening: the welcome follows directly behind the server's
    // handshake and could arrive before a later registration.
    channel.RegisterResponse(
        "welcome",
        std::function<void(const MainChannel::Result&)>([&](const MainChannel::Result& r) { got = r; }),
        true);
    // Bytes that arrive together with the handshake already belong to the ciphered stream.
    // Dropping even one would shift everything after it, and the welcome could not be read.
    ASSERT_TRUE(Open(channel, Port()));
    ASSERT_TRUE(StepUntil([&] { return got.has_value(); }));
    EXPECT_EQ(*got, "first frame");
}

TEST_F(ChannelTest, ConnectedCallbackRunsThreeFramesAfterTheHandshake) {
    StartServer();
    BattleChannel channel("Battle");
    // Stays at -1 if the callback never runs, so that case cannot be mistaken for a frame number.
    int connectedAtFrame = -1;
    // Declared outside the loop because the callback reads it by reference at the moment it runs.
    int frame = 0;
    channel.OpenConnection("127.0.0.1", Port(), [&] { connectedAtFrame = frame; });
    // Waits without stepping, so the handshake is complete at frame 0 and the loop counts from
    // there. The fourth frame is there to tell a late callback from a missing one.
    ASSERT_TRUE(WaitFor([&] { return channel.IsHandshakeDone(); }));
    for (frame = 1; frame <= 4; ++frame)
        Engine::Runtime::Step(1.0f / 60.0f);
    EXPECT_EQ(connectedAtFrame, 3);
}

// One row of the fault table: what the server does wrong and the error the client must report for
// it.
struct FaultCase {
    const char* name;
    Fault fault;
    NetError expected;
    // Searching for an empty string succeeds in every text, so an empty entry switches the message
    // check off.
    const char* message;  // part of the message, or empty
};

class ChannelFaultTest : public ChannelTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ChannelFaultTest, ProducesExactlyOneErrorWithTheChannelClosed) {
    const FaultCase& c = GetParam();
    GameServerOptions options;
    options.fault = c.fault;
    StartServer(options);
    MainChannel channel("Main");
    ErrorLog log;
    log.Attach(channel);
    bool connected = false;
    channel.OpenConnection("127.0.0.1", Port(), [&] { connected = true; });
    // Frame faults answer the first request; the handshake faults need none.
    StepUntil([&] { return connected || !log.errors.empty(); }, 2, 0.1f);
    // The wait above is deliberately not asserted, since a connection, an error or neither may
    // result. NeverHandshake still has neither after 2 seconds, so nothing is sent and the longer
    // wait below covers its 3-second limit.
    if (connected) channel.Send("trigger", std::string("x"), false);
    ASSERT_TRUE(StepUntil([&] { return !log.errors.empty(); }, 10, 0.1f)) << c.name;
    StepUntil([] { return false; }, 0.3, 0.1f);  // later failures must not reach onError
    ASSERT_EQ(log.errors.size(), 1u) << c.name;
    const SocketErrorInfo& info = log.errors[0];
    EXPECT_EQ(info.netError, c.expected) << c.name << ": " << info.msg;
    // Looks for a fragment, so the rest of the wording may change without breaking the case.
    EXPECT_NE(info.msg.find(c.message), std::string::npos) << c.name << ": " << info.msg;
    EXPECT_EQ(info.channel, &channel);
    // The channel must already be closed when the handler runs, not merely some time after it.
    EXPECT_FALSE(log.connectedInside[0]);
    EXPECT_FALSE(channel.IsConnected());
}

// The last argument turns each row's name into part of the test name, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, ChannelFaultTest,
    ::testing::Values(
        FaultCase{"CloseMidFrame", Fault::CloseMidFrame, NetError::REMOTE_CLOSE, "Remote server is closed!"},
        FaultCase{"OversizedFrame", Fault::OversizedFrame, NetError::RECV_ERROR, "exceeds"},
        FaultCase{"NegativeLength", Fault::NegativeLength, NetError::RECV_ERROR, "negative"},
        FaultCase{"WrongHandshakeType", Fault::WrongHandshakeType, NetError::RECV_ERROR, "握手返回类型不是1"},
        FaultCase{"ZeroPublicKey", Fault::ZeroPublicKey, NetError::RECV_ERROR, "DH64 zero public key"},
        FaultCase{"NonJsonBody", Fault::NonJsonBody, NetError::RECV_ERROR, "invalid envelope"},
        FaultCase{"NeverHandshake", Fault::NeverHandshake, NetError::CONNECT_ERROR, "handshake"}),
    [](const auto& info) { return std::string(info.param.name); });

// The handshake limit counts real time: a paused game (time scale 0) still gives up.
TEST_F(ChannelTest, SilentServerFailsAfterThreeRealSecondsAtTimeScaleZero) {
    GameServerOptions options;
    options.fault = Fault::NeverHandshake;
    StartServer(options);
    // With game time standing still, a limit that added up scaled frame time would never be
    // reached, and the wait below would run out.
    Engine::Time::SetTimeScale(0.0f);
    BattleChannel channel("Battle");
    ErrorLog log;
    log.Attach(channel);
    // A steady clock is used because a change of the system time must not distort the measured
    // wait.
    const auto start = std::chrono::steady_clock::now();
    channel.OpenConnection("127.0.0.1", Port(), [] {});
    ASSERT_TRUE(StepUntil([&] { return !log.errors.empty(); }, 6));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The bound lies slightly under the 3-second limit to leave room for the moment at which the
    // channel starts counting.
    EXPECT_GE(waited, 2.9);
    EXPECT_EQ(log.errors[0].netError, NetError::CONNECT_ERROR);
    // The same code as for a TCP connect that is never answered: both count as a timed-out
    // connect.
    EXPECT_EQ(log.errors[0].socketError, 10060);
    EXPECT_FALSE(channel.IsConnected());
}

TEST_F(ChannelTest, RemoteCloseAfterHandshakeReportsOnceWithCodeMinusOne) {
    StartServer();
    BattleChannel channel("Battle");
    ErrorLog log;
    log.Attach(channel);
    ASSERT_TRUE(Open(channel, Port()));
    Server().DropConnections();
    ASSERT_TRUE(StepUntil([&] { return !log.errors.empty(); }));
    // Keeps stepping after the first report, because a repeated one could come in a later frame.
    StepUntil([] { return false; }, 0.1);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].netError, NetError::REMOTE_CLOSE);
    // An orderly close by the other side is not a failed socket call, so the report carries -1 in
    // place of a socket code.
    EXPECT_EQ(log.errors[0].socketError, -1);
    EXPECT_EQ(log.errors[0].msg, "Remote server is closed!");
}

TEST_F(ChannelTest, ServerDropsAClientThatLeavesHeartbeatsUnanswered) {
    GameServerOptions options;
    // A heartbeat every 20 ms with a limit of two misses makes the server give up quickly, well
    // inside the wait for the error.
    options.heartbeatPeriodMs = 20;
    options.heartbeatMissLimit = 2;
    StartServer(options);
    BattleChannel channel("Battle");  // opaque bodies: nothing answers "heart"
    ErrorLog log;
    log.Attach(channel);
    std::vector<Bytes> bodies;
    channel.OnRecvBytes = [&](const NetMessage& m) { bodies.push_back(std::get<Bytes>(m)); };
    ASSERT_TRUE(Open(channel, Port()));
    ASSERT_TRUE(StepUntil([&] { return !log.errors.empty(); }));
    EXPECT_EQ(log.errors[0].netError, NetError::REMOTE_CLOSE);
    // The client can see the close before the server thread has recorded why it closed.
    ASSERT_TRUE(Server().WaitUntil([](const auto& s) { return !s.empty() && !s[0].closeReason.empty(); },
                                   std::chrono::seconds(5)));
    const auto sessions = Server().Sessions();
    EXPECT_EQ(sessions[0].closeReason, "heartbeat not answered");
    // The limit bounds the number sent: after two heartbeats without an answer the server closes
    // and sends no third.
    EXPECT_EQ(sessions[0].heartbeatsSent, 2);
    ASSERT_FALSE(bodies.empty());
    // This channel type passes the heartbeat to OnRecvBytes as plain bytes, so its JSON text can
    // be compared exactly, including the order of the fields.
    EXPECT_EQ(std::string(bodies[0].begin(), bodies[0].end()), R"({"msg":"heart","result":"1"})");
}

TEST_F(ChannelTest, SeveralFailuresInOneFrameReachOnErrorOnce) {
    StartServer();
    BattleChannel channel("Battle");
    ErrorLog log;
    log.Attach(channel);
    ASSERT_TRUE(Open(channel, Port()));
    // Feeds both failures straight into the connection with no frame in between, which real
    // sockets could not be made to do reliably. The earlier failure has to win.
    channel.GetConnection().ProcessTcpEvent(NetError::RECV_ERROR, std::runtime_error("first"));
    channel.GetConnection().ProcessTcpEvent(NetError::SEND_ERROR, std::runtime_error("second"));
    Engine::Runtime::Step(1.0f / 60.0f);
    // The second step would bring out the second failure if it had only been postponed.
    Engine::Runtime::Step(1.0f / 60.0f);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].msg, "first");
    // A std::runtime_error carries no socket code, so -1 is reported.
    EXPECT_EQ(log.errors[0].socketError, -1);
    EXPECT_FALSE(channel.IsConnected());
}

TEST_F(ChannelTest, RefusedConnectClosesAndReportsConnectError) {
    // A port that was just free: nothing listens there.
    int port = 0;
    {
        StartServer();
        // The port is read while the server is running and used after it has stopped, so the
        // connect meets a closed port on a reachable host and is refused at once instead of timing
        // out.
        port = Port();
        Server().Stop();
    }
    BattleChannel channel("Battle");
    ErrorLog log;
    log.Attach(channel);
    channel.OpenConnection("127.0.0.1", port, [] {});
    ASSERT_TRUE(StepUntil([&] { return !log.errors.empty(); }));
    EXPECT_EQ(log.errors[0].netError, NetError::CONNECT_ERROR);
    EXPECT_EQ(log.errors[0].socketError, 10061);
    EXPECT_TRUE(Log().Contains("WSAECONNREFUSED"));
    StepUntil([] { return false; }, 0.1);
    EXPECT_EQ(log.errors.size(), 1u);
}

TEST_F(ChannelTest, AddressThatCannotBeUsedReportsConnectError) {
    BattleChannel channel("Battle");
    ErrorLog log;
    log.Attach(channel);
    // 999 and 333 are above 255, the highest value a part of an IPv4 address can have. No server
    // is started since no connection can be made.
    channel.OpenConnection("999.1.22.333", 1234, [] {});  // matches the IPv4 pattern, is no address
    ASSERT_TRUE(StepUntil([&] { return !log.errors.empty(); }));
    EXPECT_EQ(log.errors[0].netError, NetError::CONNECT_ERROR);
    EXPECT_FALSE(channel.IsConnected());
    StepUntil([] { return false; }, 0.05);
    EXPECT_EQ(log.errors.size(), 1u);
}

TEST_F(ChannelTest, NoNetworkGivesConnectError10051WithoutASocket) {
    StartServer();
    // The server is listening, so a connect that ignored this setting would succeed; that gives
    // the zero connection count at the end its meaning.
    Engine::Application::SetInternetReachability(Engine::NetworkReachability::NotReachable);
    BattleChannel channel("Battle");
    ErrorLog log;
    log.Attach(channel);
    channel.OpenConnection("127.0.0.1", Port(), [] {});
    // No frame has run since OpenConnection, so the error must have been reported from within that
    // call.
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].netError, NetError::CONNECT_ERROR);
    EXPECT_EQ(log.errors[0].socketError, 10051);
    EXPECT_EQ(log.errors[0].msg, "网络连接异常");
    StepUntil([] { return false; }, 0.1);
    EXPECT_EQ(Server().ConnectionCount(), 0);
}

TEST_F(ChannelTest, SendOnAClosedChannelReportsSendError10057) {
    BattleChannel channel("Battle");
    ErrorLog log;
    log.Attach(channel);
    channel.OnSend(Body("lost"), false);
    // The report comes from within OnSend, before any frame runs.
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].netError, NetError::SEND_ERROR);
    EXPECT_EQ(log.errors[0].socketError, 10057);
    EXPECT_EQ(log.errors[0].msg, "网络未连接");
    EXPECT_FALSE(log.connectedInside[0]);
    // The message is dropped, not kept for a later connection.
    EXPECT_EQ(channel.QueuedSendCount(), 0u);
}

TEST_F(ChannelTest, ReconnectionOfANeverOpenedChannelOnlyCloses) {
    BattleChannel channel("Battle");
    ErrorLog log;
    log.Attach(channel);
    bool called = false;
    // Without an earlier OpenConnection there is no address to return to, so the callback never
    // runs and no error is raised either.
    channel.Reconnection([&] { called = true; });
    StepUntil([] { return false; }, 0.05);
    EXPECT_FALSE(called);
    EXPECT_TRUE(log.errors.empty());
    EXPECT_TRUE(Log().Contains("Reconnection -- 关闭网络连接!原状态：False"));
}

TEST_F(ChannelTest, CloseWithExceptionRaisesReactivationThatReachesNoHandler) {
    StartServer();
    BattleChannel channel("Battle");
    ErrorLog log;
    log.Attach(channel);
    ASSERT_TRUE(Open(channel, Port()));
    // Even with true as the second argument, a close requested by the caller must not come back
    // through onError.
    channel.CloseConnection("test close", true);
    EXPECT_FALSE(channel.IsConnected());
    StepUntil([] { return false; }, 0.05);
    EXPECT_TRUE(log.errors.empty());
    EXPECT_TRUE(Log().Contains("test close -- 关闭网络连接!原状态：True"));
}

// A listener whose accept queue is full: the kernel drops further connection requests, so a
// connect to it is never answered. Loopback only.
class UnansweredListener {
public:
    // Binds to port 0 so that the kernel picks a free one. getsockname then writes the real port
    // back into the address, and the filling connections below depend on that.
    UnansweredListener() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 0);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Fill the queue with connections nobody accepts.
        for (int k = 0; k < 4; ++k) {
            // The fillers are non-blocking because a connect beyond the full queue gets no answer
            // and would hold up the constructor. Linux still admits one connection with a backlog
            // of 0, so four attempts are more than enough.
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_fillers.push_back(fd);
        }
        // Lets the filling connections settle, so that the queue is full before a test connects.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~UnansweredListener() {
        for (int fd : m_fillers)
            ::close(fd);
        ::close(m_listener);
    }
    int Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

TEST_F(ChannelTest, UnansweredConnectTimesOutAfterThreeSeconds) {
    UnansweredListener listener;
    BattleChannel channel("Battle");
    ErrorLog log;
    log.Attach(channel);
    channel.OpenConnection("127.0.0.1", listener.Port(), [] {});
    // 2.9 s of game time: still waiting.
    for (int k = 0; k < 29; ++k) {
        // 29 steps of 0.1 s make 2.9 s of game time but take only a fraction of a second in
        // reality. Unlike the handshake limit, the connect limit therefore counts the time passed
        // to Step.
        Engine::Runtime::Step(0.1f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The streamed text is evaluated only when the assertion fails, so indexing the vector here is
    // fine although it is normally empty.
    ASSERT_TRUE(log.errors.empty()) << log.errors[0].msg;
    ASSERT_TRUE(StepUntil([&] { return !log.errors.empty(); }, 5, 0.1f));
    EXPECT_EQ(log.errors[0].netError, NetError::CONNECT_ERROR);
    EXPECT_EQ(log.errors[0].socketError, 10060);
    EXPECT_FALSE(channel.IsConnected());
    StepUntil([] { return false; }, 0.1);
    EXPECT_EQ(log.errors.size(), 1u);
}

// A loopback peer that completes the handshake and then never reads.
class NonReadingPeer {
public:
    NonReadingPeer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // accept blocks until a client connects, so it runs on a thread of its own and the
        // constructor can return the port first.
        m_thread = std::thread([this] {
            m_peer = ::accept(m_listener, nullptr, nullptr);
            Network::DH64KeyPair keys;
            // The first byte is the handshake type 1; the loop fills the other eight with the
            // public key, lowest byte first, as the client expects.
            std::uint8_t handshake[9] = {1};
            for (int k = 0; k < 8; ++k)
                handshake[1 + k] = std::uint8_t(keys.getPublicKey() >> (8 * k));
            ::send(m_peer, handshake, sizeof handshake, MSG_NOSIGNAL);
        });
    }
    ~NonReadingPeer() {
        // The thread writes m_peer, so it must finish before that descriptor is closed. The join
        // also waits for accept, so a test that creates this peer has to connect to it.
        m_thread.join();
        ::close(m_peer);
        ::close(m_listener);
    }
    int Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_peer = -1;
    int m_port = 0;
    std::thread m_thread;
};

// Resident memory of this process in whole MiB, rounded down. The second number in statm counts
// pages, so 2560 pages of 4096 bytes give 10. A file that cannot be opened or parsed gives 0.
long ResidentMiB() {
    long pages = 0;
    long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * ::sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

TEST_F(ChannelTest, PeerThatNeverReadsEndsInOneSendErrorWithBoundedMemory) {
    NonReadingPeer peer;
    BattleChannel channel("Battle");
    ErrorLog log;
    log.Attach(channel);
    bool connected = false;
    channel.OpenConnection("127.0.0.1", peer.Port(), [&] { connected = true; });
    ASSERT_TRUE(StepUntil([&] { return connected; }));
    // Taken after connecting, so the cost of setting up the connection does not count towards the
    // growth.
    const long residentBefore = ResidentMiB();
    const Bytes body(32 * 1024, 0x5A);
    std::size_t mostPending = 0;
    std::size_t sent = 0;
    // Far more than the bound plus what the kernel buffers: 256 MiB if nothing stopped it.
    for (int frame = 0; frame < 128 && log.errors.empty(); ++frame) {
        // Stops as soon as the channel closes, since another OnSend on a closed channel would
        // report a second error. A full round is 64 bodies of 32 KiB, or 2 MiB per frame.
        for (int k = 0; k < 64 && channel.IsConnected(); ++k) {
            channel.OnSend(body, true);
            sent += body.size();
            // Sampled after every send because the peak could be gone again by the end of the
            // frame.
            mostPending = std::max(mostPending, channel.GetConnection().PendingSendBytes());
        }
        Engine::Runtime::Step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(StepUntil([&] { return !log.errors.empty(); }));
    StepUntil([] { return false; }, 0.1);
    ASSERT_EQ(log.errors.size(), 1u) << log.errors.back().msg;
    EXPECT_EQ(log.errors[0].netError, NetError::SEND_ERROR);
    // The code shows that the channel gave up over its own limit on unsent data, not because the
    // peer closed.
    EXPECT_EQ(log.errors[0].socketError, Network::WSAENOBUFS) << log.errors[0].msg;
    EXPECT_FALSE(channel.IsConnected());
    EXPECT_LE(mostPending, Network::Connection::MAX_PENDING_SEND_BYTES);
    // 64 MiB equals 2048 bodies or 32 full frames, a quarter of what the loop would send if
    // nothing stopped it.
    EXPECT_LT(sent, std::size_t(64) << 20);
    EXPECT_LT(ResidentMiB() - residentBefore, 48);
}

TEST_F(ChannelTest, OpeningAConnectedChannelReopensWithTheNewCallback) {
    StartServer();
    BattleChannel channel("Battle");
    ErrorLog log;
    log.Attach(channel);
    ASSERT_TRUE(Open(channel, Port()));
    bool second = false;
    channel.OpenConnection("127.0.0.1", Port(), [&] { second = true; });
    EXPECT_FALSE(channel.IsConnected());  // closed at once, reopened one frame later
    ASSERT_TRUE(StepUntil([&] { return second; }));
    EXPECT_TRUE(channel.IsConnected());
    EXPECT_TRUE(Log().Contains("重新连接Socket时 -- 关闭网络连接!原状态：True"));
    // The count includes the connection that was closed, so one opening and one reopening make 2.
    EXPECT_EQ(Server().ConnectionCount(), 2);
    // Replacing a connection on request is not a failure, so onError stays silent.
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(ChannelTest, OpeningWhileAConnectIsPendingReplacesTheEarlierAttempt) {
    UnansweredListener listener;
    StartServer();
    BattleChannel channel("Battle");
    ErrorLog log;
    log.Attach(channel);
    bool first = false;
    // This connect stays pending because the listener's queue is full, so the next opening is sure
    // to meet an unfinished attempt.
    channel.OpenConnection("127.0.0.1", listener.Port(), [&] { first = true; });
    ASSERT_TRUE(Open(channel, Port()));
    // Past the earlier attempt's 3-second limit: nothing of it reaches the new connection.
    StepUntil([] { return false; }, 0.5, 0.1f);
    // The steps above pass 0.1 s of game time each, so 30 of them are enough to cross the old
    // 3-second limit within the half second allowed.
    EXPECT_FALSE(first);
    EXPECT_TRUE(log.errors.empty()) << log.errors[0].msg;
    EXPECT_TRUE(channel.IsConnected());
}

}  // namespace
