// The launcher's own command line: every option in the usage, refused values and
// combinations, and an unreachable outside server as one clear line and exit status 1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../support/EngineTest.h"
#include "ToolProcess.h"

namespace {

// Counts newlines, so a text without one gives 0. The expected 1 therefore also fails a message
// that does not end its line.
int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A loopback port that refuses connections for as long as the object lives: bound, never
// listening, so no other process can take it meanwhile.
class RefusingPort {
public:
    // The port stays 0 from the empty initialiser, so bind picks a free one and getsockname tells
    // which. If a call fails, m_port remains 0, which the test checks before using it.
    RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(m_fd); }
    // A copy would close the same descriptor twice and give up the port while the other object
    // still counts on it.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int Port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

// A folder of one test's own, removed at its end. Unique to the process and the call: test runs
// of several build trees at once (the sanitiser stages, other checkouts) never share one, where
// a fixed name in the shared temporary folder let one run empty the other's data mid-game.
class TestFolder {
public:
    explicit TestFolder(const std::string& name) : m_path(QovTest::MakeTempDir("qov-client-" + name)) {}
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace

TEST(ClientCommandLine, HelpListsEveryOptionAndTheExitStatuses) {
    const auto r = ToolTest::Run(QOV_TOOL_CLIENT, {"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--yes", "--decline-privacy", "--offline", "--nginx", "--content-url URL",
                               "--game-server HOST:PORT", "--seconds S", "--data DIR", "--sample DIR",
                               "--play FILE", "--log", "--dev", "--watch", "--quiet", "--window",
                               "--headless", "--size WxH", "--screenshot DIR", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option << " missing from\n" << r.out;
    for (const char* text :
         {"end of the input", "0 the game quit normally", "2 bad command line", "3 the player declined"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST(ClientCommandLine, RefusedValuesAndCombinationsAreOneLineAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--game-server", "127.0.0.1"}, "--game-server wants HOST:PORT"},
        {{"--game-server", "127.0.0.1:0"}, "--game-server wants HOST:PORT"},
        {{"--game-server", "127.0.0.1:70000"}, "--game-server wants HOST:PORT"},
        {{"--game-server", "127.0.0.1:+80"}, "--game-server wants HOST:PORT"},
        {{"--game-server", ":80"}, "--game-server wants HOST:PORT"},
        {{"--content-url", "ftp://127.0.0.1/"}, "--content-url wants http://"},
        {{"--content-url", "http://:80/"}, "--content-url wants http://"},
        {{"--content-url", "http://127.0.0.1:99999/"}, "--content-url wants http://"},
        {{"--seconds", "-1"}, "--seconds"},
        {{"--yes", "--decline-privacy"}, "contradict"},
        {{"--watch"}, "--watch needs --dev"},
        {{"--quiet", "--log"}, "contradict"},
        {{"--play", "/nonexistent/choices.txt"}, "play file"},
        {{"--nginx", "--content-url", "http://127.0.0.1:8080"}, "--nginx"},
        {{"--content-url", "http://127.0.0.1:8080", "--game-server", "127.0.0.1:7000"},
         "--game-server cannot go"},
        {{"--window", "--headless"}, "contradict"},
        {{"--size", "1280"}, "--size wants WxH"},
        {{"--size", "0x720"}, "--size wants WxH"},
        {{"--size", "1280x-720"}, "--size wants WxH"},
        {{"--size", "1280x720x3"}, "--size wants WxH"},
        {{"--size", "20000x720"}, "--size wants WxH"},
        {{"--size", " 640x480"}, "--size wants WxH"},
    };
    for (const auto& c : cases) {
        const auto r = ToolTest::Run(QOV_TOOL_CLIENT, c.args);
        EXPECT_EQ(r.status, 2) << c.args[0] << ": " << r.err;
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("qov_client: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// With descriptor 0 closed (not /dev/null) the privacy prompt reads an empty input, answers no
// and the run ends declined, instead of waiting for ever on whatever took descriptor 0.
TEST(ClientCommandLine, AClosedStandardInputAnswersTheFirstPromptNo) {
    const TestFolder folder("closed-stdin");
    const std::string& data = folder.Path();
    const auto r = ToolTest::Run(QOV_TOOL_CLIENT, {"--seconds", "30", "--data", data},
                                 std::chrono::seconds(60), ToolTest::Stdin::Closed);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("the privacy agreement was declined"), std::string::npos) << r.err;
}

TEST(ClientCommandLine, AnUnreachableServerIsOneLineNamingItAndStatusOne) {
    RefusingPort closed;
    ASSERT_GT(closed.Port(), 0);
    const std::string port = std::to_string(closed.Port());
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--content-url", "http://127.0.0.1:" + port + "/cdn"},
         "qov_client: cannot reach the content server at http://127.0.0.1:" + port + "/cdn ("},
        {{"--game-server", "127.0.0.1:" + port},
         "qov_client: cannot reach the game server at 127.0.0.1:" + port + " ("},
    };
    for (auto& c : cases) {
        const TestFolder data("unreachable");
        c.args.insert(c.args.end(), {"--yes", "--data", data.Path()});
        const auto r = ToolTest::Run(QOV_TOOL_CLIENT, c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind(c.line, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "") << "nothing starts before the servers answer";
    }
}

TEST(ClientCommandLine, AContentServerWithoutTheRemoteJsonEndsInTheBoxAndStatusOne) {
    // Reachable, but it serves nothing: the start-up failure box, then the quit before the game.
    const TestFolder emptyFolder("empty-server");
    const std::string& empty = emptyFolder.Path();
    ToolTest::ToolProcess server(QOV_TOOL_CONTENT_SERVER, {"--port", "0", empty});
    const auto serving = server.WaitForLine("serving");
    ASSERT_TRUE(serving);
    const int port = ToolTest::PortAfterLastColon(*serving);
    ASSERT_GT(port, 0);
    const TestFolder folder("no-remote");
    const std::string& data = folder.Path();
    const auto r = ToolTest::Run(QOV_TOOL_CLIENT,
                                 {"--yes", "--seconds", "30", "--data", data, "--content-url",
                                  "http://127.0.0.1:" + std::to_string(port)},
                                 std::chrono::seconds(60));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("[box] 启动失败，请检查网络后重新打开游戏"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("未连接到服务器"), std::string::npos) << "one text for a start-up that cannot go on";
    EXPECT_EQ(r.out.find("加载完成正在启动..."), std::string::npos) << r.out;
    EXPECT_NE(
        r.err.find("qov_client: the start-up failed before the game started (see " + data + "/Log.txt)"),
        std::string::npos)
        << r.err;
}

// A content server whose remote JSON is fine but which has no packages: the patch flow's failure
// box comes back after every retry. --yes retries it three times with growing pauses, then
// answers no, and the run ends with status 1 and one line naming the box.
TEST(ClientCommandLine, WithYesAFailureBoxThatKeepsComingBackEndsTheRunAfterThreeRetries) {
    const TestFolder rootFolder("no-packages-server");
    const std::string& root = rootFolder.Path();
    std::filesystem::create_directories(root + "/remote");
    std::ofstream(root + "/remote/inner_test") << R"({"state":0})";
    ToolTest::ToolProcess server(QOV_TOOL_CONTENT_SERVER, {"--port", "0", root});
    const auto serving = server.WaitForLine("serving");
    ASSERT_TRUE(serving);
    const TestFolder folder("no-packages");
    const std::string& data = folder.Path();
    const auto started = std::chrono::steady_clock::now();
    const auto r =
        ToolTest::Run(QOV_TOOL_CLIENT,
                      {"--yes", "--seconds", "60", "--data", data, "--content-url",
                       "http://127.0.0.1:" + std::to_string(ToolTest::PortAfterLastColon(*serving))},
                      std::chrono::seconds(90));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    const std::string lead = "qov_client: --yes gave up after 3 retries: ";
    ASSERT_EQ(r.err.rfind(lead, 0), 0u) << r.err;
    const std::string box = r.err.substr(lead.size(), r.err.size() - lead.size() - 1);
    ASSERT_EQ(box.rfind("[box] ", 0), 0u) << box;
    std::size_t shown = 0;
    for (std::size_t at = r.out.find(box); at != std::string::npos; at = r.out.find(box, at + 1))
        ++shown;
    EXPECT_EQ(shown, 5u) << "the first answer, three retries, the refusal\n" << r.out;
    EXPECT_GE(took, std::chrono::seconds(7)) << "pauses of 1, 2 and 4 s";
}

// The game stops on a script error (a battle without enemy cards): the run ends with status 1
// and the error's first line, although the game then quits by itself.
TEST(ClientCommandLine, AGameThatStopsOnAnErrorIsStatusOne) {
    const TestFolder folder("game-error");
    const std::string& data = folder.Path();
    const std::string rules = data + "/rules.txt";
    std::ofstream(rules) << "fixed login {\"name\":\"P\",\"level\":1,\"gold\":1,\"deck\":[2001]}\n"
                         << "fixed battle_start {\"battleId\":1,\"seed\":1,\"enemy\":[]}\n";
    ToolTest::ToolProcess server(QOV_TOOL_GAME_SERVER,
                                 {"--port", "0", "--heartbeat", "1000", "--rules", rules});
    const auto listening = server.WaitForLine("listening on");
    ASSERT_TRUE(listening);
    const auto r = ToolTest::Run(QOV_TOOL_CLIENT,
                                 {"--yes", "--seconds", "60", "--data", data + "/client", "--game-server",
                                  "127.0.0.1:" + std::to_string(ToolTest::PortAfterLastColon(*listening))},
                                 std::chrono::seconds(90));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("qov_client: the game ended on an error: game: stopped by an error: ", 0), 0u)
        << r.err;
}

TEST(ClientCommandLine, AnOutsideGameServerIsTheOneTheGameTalksTo) {
    const std::string rules = std::string(QOV_SAMPLE_DIR) + "/GameServer/rules.txt";
    ToolTest::ToolProcess server(QOV_TOOL_GAME_SERVER,
                                 {"--port", "0", "--heartbeat", "1000", "--rules", rules});
    const auto listening = server.WaitForLine("listening on");
    ASSERT_TRUE(listening);
    const int port = ToolTest::PortAfterLastColon(*listening);
    ASSERT_GT(port, 0);
    const TestFolder folder("outside-game-server");
    const std::string& data = folder.Path();
    const auto r = ToolTest::Run(QOV_TOOL_CLIENT,
                                 {"--yes", "--log", "--seconds", "60", "--data", data, "--game-server",
                                  "127.0.0.1:" + std::to_string(port)},
                                 std::chrono::seconds(90));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("port =" + std::to_string(port)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Response:"), std::string::npos) << r.out;
}

TEST(ClientCommandLine, RunningOutOfSecondsIsStatusOneWithItsOwnLine) {
    // The logos alone take longer than this.
    const TestFolder folder("out-of-time");
    const std::string& data = folder.Path();
    const auto r = ToolTest::Run(QOV_TOOL_CLIENT, {"--yes", "--seconds", "1", "--data", data});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("qov_client: the game did not quit within --seconds 1\n"), std::string::npos)
        << r.err;
    // The run got under way before it was cut: the agreement is answered at once, while the
    // first logo may come after the second has run out on a slow machine (sanitizers, 2 cores).
    EXPECT_NE(r.out.find("[y] agree  [n] decline > y (--yes)"), std::string::npos) << r.out;
}
