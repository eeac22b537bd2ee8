// The servers of tools/ under resource pressure: each runs in a child process with a low
// descriptor limit, a peer opens idle connections until the server cannot accept any more, and
// once the peer lets go the server must serve again. Also the connection caps and the content
// server's header deadline.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ToolProcess.h"

namespace {

using namespace std::chrono_literals;
using ToolTest::ToolProcess;

constexpr int kFdLimit = 64;  // the server's whole descriptor budget
constexpr int kPeers = kFdLimit + 16;

struct Server {
    const char* name;
    std::string path;
    std::vector<std::string> args;
    std::string readyLine;  // the line that carries the port
    // Whether a fresh connection is served: a response, or the server's first bytes.
    bool (*serves)(int port);
};

bool HttpAnswers(int port) {
    const std::string reply = ToolTest::Exchange(
        port, "GET /probe.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 3s);
    return reply.rfind("HTTP/1.1 ", 0) == 0;
}

bool SendsHandshake(int port) {
    const int fd = ToolTest::Connect(port);
    if (fd < 0) return false;
    const bool got = ToolTest::Receives(fd, 3s);
    ::close(fd);
    return got;
}

std::string ContentRoot() {
    const auto root =
        std::filesystem::temp_directory_path() / ("qov-tools-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    std::ofstream(root / "probe.txt") << "probe";
    return root.string();
}

std::vector<Server> Servers() {
    return {
        {"content_server", QOV_TOOL_CONTENT_SERVER, {"--port", "0", ContentRoot()}, "serving", &HttpAnswers},
        {"game_server", QOV_TOOL_GAME_SERVER, {"--port", "0"}, "listening on", &SendsHandshake},
        {"devtool_sample",
         QOV_TOOL_DEVTOOL_SAMPLE,
         {"--port", "0", "--data", ContentRoot() + "/devtool-data"},
         "DEVTOOL_PAGE",
         &HttpAnswers},
    };
}

// The sanitizer runtimes test whether memory is readable through a pipe; with every descriptor
// taken that probe fails and UBSan reports a false "invalid vptr" (seen in game_server), so the
// exhaustion case runs in the uninstrumented build only.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QOV_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QOV_SANITIZED 1
#endif

template <typename Pred>
bool Eventually(Pred pred, std::chrono::seconds within = 20s) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

}  // namespace

TEST(ToolExhaustion, ServersServeAgainAfterRunningOutOfDescriptors) {
#ifdef QOV_SANITIZED
    GTEST_SKIP() << "sanitizer runtimes need descriptors of their own (see above)";
#endif
    for (const auto& server : Servers()) {
        SCOPED_TRACE(server.name);
        ToolProcess process(server.path, server.args, kFdLimit);
        const auto ready = process.WaitForLine(server.readyLine);
        ASSERT_TRUE(ready) << "did not start";
        const int port = ToolTest::PortAfterLastColon(*ready);
        ASSERT_GT(port, 0) << *ready;
        ASSERT_TRUE(server.serves(port));

        // Idle connections until the server's descriptors run out.
        std::vector<int> peers;
        for (int i = 0; i < kPeers; ++i) {
            const int fd = ToolTest::Connect(port);
            if (fd >= 0) peers.push_back(fd);
        }
        EXPECT_TRUE(process.WaitForLine("accept failed")) << "the server never ran out of descriptors";
        for (int fd : peers)
            ::close(fd);
        EXPECT_TRUE(Eventually([&] { return server.serves(port); })) << "no longer serves";
        EXPECT_TRUE(process.Running());
    }
}

TEST(ToolExhaustion, ConnectionCapRefusesAtOnceAndFreesPlaces) {
    const std::string root = ContentRoot();
    struct Capped {
        const char* name;
        std::string path;
        std::vector<std::string> args;
        std::string readyLine;
        bool (*serves)(int port);
    } servers[] = {
        {"content_server",
         QOV_TOOL_CONTENT_SERVER,
         {"--port", "0", "--max-connections", "2", root},
         "serving",
         &HttpAnswers},
        {"game_server",
         QOV_TOOL_GAME_SERVER,
         {"--port", "0", "--max-connections", "2"},
         "listening on",
         &SendsHandshake},
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.name);
        ToolProcess process(server.path, server.args);
        const auto ready = process.WaitForLine(server.readyLine);
        ASSERT_TRUE(ready);
        const int port = ToolTest::PortAfterLastColon(*ready);
        const int first = ToolTest::Connect(port), second = ToolTest::Connect(port);
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
        EXPECT_TRUE(Eventually([&] {
            const int third = ToolTest::Connect(port);
            const bool refused = third >= 0 && ToolTest::ClosedByPeer(third, 2s);
            if (third >= 0) ::close(third);
            return refused;
        })) << "a third connection is closed at once";
        ::close(first);
        EXPECT_TRUE(Eventually([&] { return server.serves(port); })) << "a freed place is served";
        ::close(second);
    }
}

TEST(ToolExhaustion, ContentServerDropsRequestsThatNeverFinish) {
    ToolProcess process(QOV_TOOL_CONTENT_SERVER, {"--port", "0", "--header-timeout", "0.3", ContentRoot()});
    const auto ready = process.WaitForLine("serving");
    ASSERT_TRUE(ready);
    const int port = ToolTest::PortAfterLastColon(*ready);
    const int idle = ToolTest::Connect(port);
    const int half = ToolTest::Connect(port);
    ASSERT_GE(idle, 0);
    ASSERT_GE(half, 0);
    const std::string partial = "GET /probe.txt HTTP/1.1\r\nHost: 1";
    ::send(half, partial.data(), partial.size(), MSG_NOSIGNAL);
    EXPECT_TRUE(ToolTest::ClosedByPeer(idle, 10s));
    EXPECT_TRUE(ToolTest::ClosedByPeer(half, 10s));
    ::close(idle);
    ::close(half);
    EXPECT_TRUE(HttpAnswers(port)) << "a whole request is still served";
}
