// The developer tool's server against hostile or careless peers on the same machine: the
// address it binds, where its token is written, which origins may open the socket, how many
// connections it keeps and for how long, and the rights of its log.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>

#include "WsTestClient.h"
#include "core/Logger.h"
#include "devtool/DevToolService.h"
#include "devtool/DevToolUISetttings.h"
#include "devtool/imgui/DevToolUISample.h"
#include "devtool/transport/WebSocketServer.h"
#include "engine/Log.h"
#include "support/EngineTest.h"

using namespace QOV::DevTool;
using namespace DevToolTest;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Makes a blocking connect and turns any failure into false instead of an exception. The socket
// closes on return, so a successful probe does not keep a connection open.
bool CanConnect(const std::string& address, int port) {
    net::io_context ioc;
    tcp::socket s(ioc);
    boost::system::error_code ec;
    s.connect({net::ip::make_address(address), static_cast<unsigned short>(port)}, ec);
    return !ec;
}

// Unlike CanConnect this throws when the connect fails. The caller owns the socket and closes it
// by dropping the pointer; the io_context has to outlive it, but is never run because all calls
// are synchronous.
std::unique_ptr<tcp::socket> Open(net::io_context& ioc, int port) {
    auto s = std::make_unique<tcp::socket>(ioc);
    s->connect({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    return s;
}

// Whether the server closes the connection (end of stream or reset) within the wait.
bool ClosedByServer(tcp::socket& s, std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    pollfd p{s.native_handle(), POLLIN, 0};
    // The wait is bounded here, so the read below does not block. A timeout counts as still open,
    // and so does a byte of data: a server that answers before it closes gives false.
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char byte;
    boost::system::error_code ec;
    s.read_some(net::buffer(&byte, 1), ec);
    return ec == net::error::eof || ec == net::error::connection_reset;
}

// Collects what the tool writes to log, console and toast in separate lists, so a test can tell
// which channel a text reached. The hooks take the lock because they may be called off the test's
// thread, and they hold a pointer to this fixture, so they must not be called after it is gone.
class DevToolHardening : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        DevToolUISetttings::SetLogCallbackHook([this](const std::string& msg, bool) {
            std::lock_guard l(m_lock);
            m_logs.push_back(msg);
        });
        DevToolUISetttings::SetConsoleHook([this](const std::string& line) {
            std::lock_guard l(m_lock);
            m_console.push_back(line);
        });
        DevToolUISetttings::SetShowToastHook([this](const std::string&, const std::string& content) {
            std::lock_guard l(m_lock);
            m_toasts.push_back(content);
        });
    }
    std::mutex m_lock;
    std::vector<std::string> m_logs, m_console, m_toasts;
};

}  // namespace

TEST_F(DevToolHardening, BindsLoopbackByDefaultAndExactlyTheAddressAsked) {
    DevToolUISample sample;
    // Port 0 lets the system pick a free port, so the real number has to be read back from the
    // socket.
    auto service = DevToolService::Create(&sample, 0);
    const int port = service->render()->socket().port();
    EXPECT_TRUE(CanConnect("127.0.0.1", port));
    EXPECT_FALSE(CanConnect("127.0.0.2", port)) << "another address of this machine is not served";
    EXPECT_EQ(service->render()->socket().getSocketAddress(), "ws://127.0.0.1:" + std::to_string(port));
    service->Destroy();

    auto everywhere = DevToolService::Create(&sample, 0, std::string("0.0.0.0"));
    EXPECT_TRUE(CanConnect("127.0.0.2", everywhere->render()->socket().port()))
        << "asked for every interface";
    everywhere->Destroy();
}

TEST_F(DevToolHardening, TokenReachesConsoleAndToastButNeverTheLog) {
    DevToolUISample sample;
    auto service = DevToolService::Create(&sample, 0, std::string("127.0.0.1"));
    const std::string token = service->render()->socket().accessToken();
    const std::string page = service->render()->socket().getPageAddress();
    service->Destroy();
    // Taken only after Destroy: the mutex is not recursive, so a hook called on this thread while
    // it was held would block for good.
    std::lock_guard l(m_lock);
    // Without any log line the loop below would pass without having checked anything.
    ASSERT_FALSE(m_logs.empty());
    for (const auto& line : m_logs)
        EXPECT_EQ(line.find(token), std::string::npos) << line;
    // The log still carries the page address, with an ellipsis where the console and the toast
    // have the token.
    const std::string elided =
        "DevTool page: http://127.0.0.1:" + std::to_string(service->render()->socket().port()) + "/?token=…";
    EXPECT_NE(std::find(m_logs.begin(), m_logs.end(), elided), m_logs.end());
    EXPECT_NE(std::find(m_console.begin(), m_console.end(), "DevTool page: " + page), m_console.end());
    EXPECT_NE(std::find(m_toasts.begin(), m_toasts.end(), page), m_toasts.end());
}

TEST_F(DevToolHardening, SocketOpensOnlyWithoutOriginOrFromThePageItself) {
    DevToolUISample sample;
    auto service = DevToolService::Create(&sample, 0, std::string("127.0.0.1"));
    const int port = service->render()->socket().port();
    const std::string target = "/?token=" + service->render()->socket().accessToken();
    const std::string own = "http://127.0.0.1:" + std::to_string(port);
    // Every case sends the valid token, so the origin alone decides between 101 (upgraded) and 403
    // (refused). The own address with a suffix catches a comparison by prefix, and the https case
    // differs from the page in its scheme only.
    struct Case {
        std::string origin;
        int status;
    } cases[] = {
        {"", 101},                                          // not a browser
        {own, 101},                                         // the page we serve
        {"HTTP://127.0.0.1:" + std::to_string(port), 101},  // origins compare without case
        {"http://evil.example", 403},                       // another site that learnt the token
        {"http://localhost:" + std::to_string(port), 403},  // not the host the request names
        {"null", 403},                                      // a sandboxed or file page
        {own + ".evil.example", 403},
        {"https://127.0.0.1:" + std::to_string(port), 403},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpgradeStatus(port, target, c.origin), c.status) << c.origin;
    service->Destroy();
}

TEST_F(DevToolHardening, IdleConnectionsAreDroppedAndTheCapMakesRoomForNewOnes) {
    WebSocketServer server("ws://127.0.0.1:0");
    server.AddWebSocketService("/", [] { return std::make_shared<WebSocketBehavior>(); });
    server.SetLimits(2, std::chrono::milliseconds(300));
    server.Start();
    net::io_context ioc;
    {
        auto idle = Open(ioc, server.Port());
        EXPECT_TRUE(ClosedByServer(*idle)) << "a request that never comes is dropped";
        // Half a request line does not keep it open either.
        auto trickle = Open(ioc, server.Port());
        net::write(*trickle, net::buffer(std::string("GET / HTTP/1.1\r\nHost: x")));
        EXPECT_TRUE(ClosedByServer(*trickle));
    }
    server.Stop();

    // Headers get the short limit even when the request limit is long.
    server.SetLimits(2, std::chrono::seconds(60), std::chrono::milliseconds(300));
    server.Start();
    auto half = Open(ioc, server.Port());
    net::write(*half, net::buffer(std::string("GET / HTTP/1.1\r\nHost: x\r\n")));
    EXPECT_TRUE(ClosedByServer(*half, std::chrono::seconds(5))) << "unfinished headers, long before 60 s";
    server.Stop();

    // At the cap a new connection closes the oldest one that is not a WebSocket.
    server.SetLimits(2, std::chrono::seconds(60), std::chrono::seconds(60));
    server.Start();
    auto first = Open(ioc, server.Port());
    auto second = Open(ioc, server.Port());
    EXPECT_FALSE(ClosedByServer(*first, std::chrono::milliseconds(100)));
    auto third = Open(ioc, server.Port());
    EXPECT_TRUE(ClosedByServer(*first)) << "the oldest half-open connection made room";
    EXPECT_FALSE(ClosedByServer(*second, std::chrono::milliseconds(100)));
    EXPECT_FALSE(ClosedByServer(*third, std::chrono::milliseconds(100))) << "the new one is served";
    second.reset();
    third.reset();
    // Two WebSockets fill the cap: nothing can be closed for a third, which is closed at once.
    std::unique_ptr<WsTestClient> a, b;
    const auto connect = [&](std::unique_ptr<WsTestClient>& client) {
        return WaitFor([&] {  // the two connections just closed free their places soon
            try {
                client = std::make_unique<WsTestClient>(server.Port(), "/");
                return true;
            } catch (const std::exception&) {
                return false;
            }
        });
    };
    ASSERT_TRUE(connect(a));
    ASSERT_TRUE(connect(b));
    auto refused = Open(ioc, server.Port());
    EXPECT_TRUE(ClosedByServer(*refused, std::chrono::seconds(1)));
    EXPECT_FALSE(a->Closed());
    EXPECT_FALSE(b->Closed());
    server.Stop();
}

// Half-open requests far past the cap of 64 do not lock out a client that completes its
// request: each new connection makes room by closing the oldest unfinished one.
TEST_F(DevToolHardening, AFloodOfHalfOpenRequestsDoesNotLockOutTheTokenHolder) {
    WebSocketServer server("ws://127.0.0.1:0");
    server.AddWebSocketService("/", [] { return std::make_shared<WebSocketBehavior>(); });
    server.SetAccessToken("0123456789abcdef0123456789abcdef");
    server.Start();
    net::io_context ioc;
    std::vector<std::unique_ptr<tcp::socket>> flood;
    for (int i = 0; i < 300; ++i) {
        flood.push_back(Open(ioc, server.Port()));
        net::write(*flood.back(), net::buffer(std::string("GET / HTTP/1.1\r\nHost: x\r\n")));
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(UpgradeStatus(server.Port(), "/?token=0123456789abcdef0123456789abcdef"), 101);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "admitted at once";
    server.Stop();
}

TEST_F(DevToolHardening, LogFolderAndFileAreOwnerOnly) {
    const auto folder = DataDir() / "owner-only" / "data";
    // A folder left by an earlier run could keep its old rights, so the logger has to create
    // everything afresh.
    std::filesystem::remove_all(DataDir() / "owner-only");
    // A umask of 0 strips no bits, so the modes found below are exactly those the logger asked
    // for. It applies to the whole process and is put back before the assertions, which can leave
    // the test early.
    const mode_t old = ::umask(0);  // even a permissive umask does not widen them
    Core::Logger::Init(folder.string());
    Engine::Debug::LogError("a line that is flushed at once");
    ::umask(old);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder / Core::Logger::LOG_FILE).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}
