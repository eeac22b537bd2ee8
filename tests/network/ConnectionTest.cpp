// Address selection and the error report of Connection.
#include "NetTestSupport.h"
#include "network/Connection.h"
#include "network/SocketService.h"

#include <boost/asio/post.hpp>
#include <fstream>
#include <iterator>
#include <latch>

using Network::Connection;
using Network::NetError;
using ADDRESSFAM = Connection::ADDRESSFAM;

namespace {

// Fixture with no members of its own. StartServer, Port, Log, WaitFor, StepUntil and DataDir come
// from the shared base.
class ConnectionTest : public NetTest::NetTest {};

TEST_F(ConnectionTest, IPv4PatternIsSearchedAnywhereInTheHostText) {
    struct Case {
        const char* host;
        bool literal;
    };
    for (const Case& c : {Case{"10.0.0.1", true}, Case{"127.0.0.1", true}, Case{"999.1.22.333", true},
                          Case{"host 1.2.3.4 x", true}, Case{"game.example", false}, Case{"1.2.3", false},
                          Case{"a1.2.3.4", false}, Case{"", false}, Case{"::1", false}}) {
        EXPECT_EQ(Connection::IsIPAddress(c.host), c.literal) << c.host;
    }
}

TEST_F(ConnectionTest, GetIPTypeFollowsTheHook) {
    Connection connection;
    std::string address;
    // Starts as IPv6 so that the check below proves GetIPType wrote the family rather than left it
    // alone.
    ADDRESSFAM family = ADDRESSFAM::IPv6;
    connection.GetIPType("10.0.0.1", address, family);
    EXPECT_EQ(address, "10.0.0.1");
    EXPECT_EQ(family, ADDRESSFAM::IPv4);

    // The hook's answer is an address and a family tag joined by "&&". Only the part before the
    // separator becomes the address, and the tag switches the family to IPv6.
    connection.GetIPv6 = [](const std::string&) { return std::string("::ffff:10.0.0.1&&ipv6"); };
    connection.GetIPType("10.0.0.1", address, family);
    EXPECT_EQ(address, "::ffff:10.0.0.1");
    EXPECT_EQ(family, ADDRESSFAM::IPv6);

    // An answer without the separator falls back to the host as given. The address still holds the
    // IPv6 text of the previous step, so the fallback has to overwrite both outputs.
    connection.GetIPv6 = [](const std::string&) { return std::string("garbage"); };
    connection.GetIPType("10.0.0.1", address, family);
    EXPECT_EQ(address, "10.0.0.1");
    EXPECT_EQ(family, ADDRESSFAM::IPv4);

    // An exception from the hook stays inside GetIPType: it is logged with its message and ends in
    // the same IPv4 fallback.
    connection.GetIPv6 = [](const std::string&) -> std::string { throw std::runtime_error("no hook"); };
    connection.GetIPType("10.0.0.1", address, family);
    EXPECT_EQ(address, "10.0.0.1");
    EXPECT_EQ(family, ADDRESSFAM::IPv4);
    EXPECT_TRUE(Log().Contains("GetIPv6 error: no hook"));
}

TEST_F(ConnectionTest, NameLookupGivesTheLastAddressOfTheFamily) {
    EXPECT_EQ(Connection::GetIPAddress("localhost", ADDRESSFAM::IPv4), "127.0.0.1");
    EXPECT_EQ(Connection::GetIPAddress("", ADDRESSFAM::IPv4), "");
    // A numeric name has no address of the other family: nothing, and no error.
    EXPECT_EQ(Connection::GetIPAddress("127.0.0.1", ADDRESSFAM::IPv6), "");
    EXPECT_FALSE(Log().Contains("GetIPAddress error"));
}

TEST_F(ConnectionTest, UnresolvableHostLogsAndRaisesNoEvent) {
    Connection connection;
    int events = 0;
    connection.OnErrorCallback = [&](NetError, std::int32_t, const std::string&) { ++events; };
    // An empty host yields no address. Both the failure and the attempt are logged, the latter
    // with nothing between "host = " and the port.
    connection.OpenConnection("", 1234);
    EXPECT_TRUE(Log().Contains("Can't get IP address"));
    EXPECT_TRUE(Log().Contains("Open Connection host =   port =1234"));
    // The predicate is never true, so this steps for the whole limit and gives a queued error
    // callback time to run before the count is read.
    StepUntil([] { return false; }, 0.05);
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(connection.IsConnected());
}

TEST_F(ConnectionTest, ErrorCodeComesOnlyFromExactSocketErrors) {
    // Carries the same code as the plain exception but has another dynamic type, which is what
    // separates the first two events.
    class Derived : public Network::SocketException {
    public:
        Derived() : SocketException(10054, "derived") {}
    };
    Connection connection;
    std::vector<std::pair<NetError, std::int32_t>> events;
    connection.OnErrorCallback = [&](NetError e, std::int32_t code, const std::string&) {
        events.emplace_back(e, code);
    };
    // The callback runs inside ProcessTcpEvent, so the events can be read without stepping. The
    // exact SocketException passes on 10054; the derived one and the runtime_error both report -1.
    connection.ProcessTcpEvent(NetError::SEND_ERROR, Network::SocketException(10054, "reset"));
    connection.ProcessTcpEvent(NetError::SEND_ERROR, Derived());
    connection.ProcessTcpEvent(NetError::RECV_ERROR, std::runtime_error("other"));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].second, 10054);
    EXPECT_EQ(events[1].second, -1);
    EXPECT_EQ(events[2].second, -1);
    EXPECT_EQ(Network::SocketErrorName(10054), "WSAECONNRESET");
    EXPECT_EQ(Network::SocketErrorName(10060), "WSAETIMEDOUT");
}

TEST_F(ConnectionTest, SendWithoutSocketWarnsAndDrops) {
    Connection connection;
    int events = 0;
    connection.OnErrorCallback = [&](NetError, std::int32_t, const std::string&) { ++events; };
    // A packet sent before any connection is opened is dropped with a warning in the log, not
    // reported through the error callback.
    connection.SendPacket(Network::Bytes{1, 2, 3});
    EXPECT_TRUE(Log().Contains("conection does't work now!"));
    EXPECT_EQ(events, 0);
    connection.CloseSocket();  // nothing to close: no effect
}

TEST_F(ConnectionTest, ConnectsOverIPv4LiteralAndLogs) {
    StartServer();
    Connection connection;
    // Atomic because the connected callback runs on a socket worker while the test thread polls
    // the flag.
    std::atomic<bool> connected{false};
    connection.OnConnectedCallback = [&] { connected = true; };
    connection.OpenConnection("127.0.0.1", Port());
    ASSERT_TRUE(WaitFor([&] { return connected.load(); }));
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_TRUE(Log().Contains("Connecting to 127.0.0.1, protocol IPv4"));
    connection.CloseSocket();
    // Read straight after the close with no wait: CloseSocket must have cleared the connected
    // state by the time it returns.
    EXPECT_FALSE(connection.IsConnected());
}

TEST_F(ConnectionTest, HostNameConnectsOverTheFamilyItResolvesTo) {
    // IPv6 first when the name has such an address, else IPv4.
    const std::string v6 = Connection::GetIPAddress("localhost", ADDRESSFAM::IPv6);
    GameServer::GameServerOptions options;
    // The server listens only on the address the name is expected to give. If localhost resolves
    // to ::1, the client must choose IPv6 to connect at all; with no IPv6 address, both sides use
    // 127.0.0.1.
    options.host = v6.empty() ? "127.0.0.1" : v6;
    StartServer(options);
    Connection connection;
    std::atomic<bool> connected{false};
    connection.OnConnectedCallback = [&] { connected = true; };
    connection.OpenConnection("localhost", Port());
    ASSERT_TRUE(WaitFor([&] { return connected.load(); }));
    EXPECT_TRUE(
        Log().Contains("Connecting to " + options.host + ", protocol " + (v6.empty() ? "IPv4" : "IPv6")));
    connection.CloseSocket();
}

// An exception escaping a socket completion is recorded as an unhandled exception (Logger
// writes it to the log file at once) and the workers carry on.
TEST_F(ConnectionTest, ExceptionsEscapingSocketWorkersAreRecordedAndWorkersGoOn) {
    StartServer();
    Connection connection;
    // Throws on the worker that completes the connect, so the exception leaves through the socket
    // completion and not through the test thread.
    connection.OnConnectedCallback = [] { throw std::runtime_error("connected handler failed"); };
    connection.OpenConnection("127.0.0.1", Port());
    // As many failing tasks as there are workers. One worker may take several of them, so a worker
    // that died from its first exception could leave reports missing.
    for (int k = 0; k < Network::SocketService::WORKER_COUNT; ++k)
        boost::asio::post(Network::SocketService::Context(),
                          [] { throw std::logic_error("worker task failed"); });
    // Reads the file from disk again at each poll, because the reports are written by the workers
    // while the test waits.
    const auto logText = [this] {
        std::ifstream file(DataDir() / "Log.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    // Both kinds of report have to be present in full. The counts are compared for equality, so a
    // duplicated report fails the wait just as a missing one does.
    ASSERT_TRUE(WaitFor([&] {
        const std::string text = logText();
        return count(text, "std::runtime_error: connected handler failed") == 1 &&
               count(text, "std::logic_error: worker task failed") == Network::SocketService::WORKER_COUNT;
    })) << logText();
    // Every worker takes part in one barrier: each has finished its report and gone back to
    // work, so no report is still running when the test resets the process state.
    std::latch barrier(Network::SocketService::WORKER_COUNT);
    std::atomic<int> ran{0};
    for (int k = 0; k < Network::SocketService::WORKER_COUNT; ++k)
        boost::asio::post(Network::SocketService::Context(), [&ran, &barrier] {
            // Blocks until WORKER_COUNT tasks have arrived, so no worker can take two of them. If
            // one worker had stopped, the rest would wait here and the count below would never be
            // reached.
            barrier.arrive_and_wait();
            ++ran;
        });
    // The tasks refer to the local counter and barrier. Since the increment is their last use of
    // either, a full count means both may go out of scope.
    EXPECT_TRUE(WaitFor([&] { return ran.load() == Network::SocketService::WORKER_COUNT; }));
    connection.CloseSocket();
}

}  // namespace
