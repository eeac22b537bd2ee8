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

bool CanConnect(const std::string& address, int port) {
    net::io_context ioc;
    tcp::socket s(ioc);
    boost::system::error_code ec;
    s.connect({net::ip::make_address(address), static_cast<unsigned short>(port)}, ec);
    return !ec;
}

std::unique_ptr<tcp::socket> Open(net::io_context& ioc, int port) {
    auto s = std::make_unique<tcp::socket>(ioc);
    s->connect({net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    return s;
}

// Whether the server closes the connection (end of stream or reset) within the wait.
bool ClosedByServer(tcp::socket& s, std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    pollfd p{s.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char byte;
    boost::system::error_code ec;
    s.read_some(net::buffer(&byte, 1), ec);
    return ec == net::error::eof || ec == net::error::connection_reset;
}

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
    std::lock_guard l(m_lock);
    ASSERT_FALSE(m_logs.empty());
    for (const auto& line : m_logs)
        EXPECT_EQ(line.find(token), std::string::npos) << line;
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

TEST_F(DevToolHardening, IdleConnectionsAreDroppedAndTheCapRefusesAtOnce) {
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

    server.SetLimits(2, std::chrono::seconds(60));
    server.Start();
    auto first = Open(ioc, server.Port());
    auto second = Open(ioc, server.Port());
    auto third = Open(ioc, server.Port());
    EXPECT_TRUE(ClosedByServer(*third)) << "past the cap: closed at once, long before the time limit";
    EXPECT_FALSE(ClosedByServer(*first, std::chrono::milliseconds(100)));
    first.reset();  // frees a place
    EXPECT_TRUE(WaitFor([&] { return HttpGet(server.Port(), "/") == 404; })) << "served again";
    server.Stop();
}

TEST_F(DevToolHardening, LogFolderAndFileAreOwnerOnly) {
    const auto folder = DataDir() / "owner-only" / "data";
    std::filesystem::remove_all(DataDir() / "owner-only");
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
