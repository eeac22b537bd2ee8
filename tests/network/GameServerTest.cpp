/*
 * Tests the reply-table parser and the session bookkeeping of the game server used by the network
 * tests. The parser turns each rule line into an entry keyed by request name, and its errors must
 * name the line. The session test opens real loopback sockets one after another, completes a
 * minimal handshake on each, and reads the records once the server has seen them all close.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "GameServer.h"

using GameServer::ParseReplyTable;
using GameServer::ReplyRule;

TEST(GameServerTest, ParsesTheReplyTable) {
    // Seven lines give six rules, as the full-line comment adds none. Result text is kept as
    // written, inner spaces included, while a missing result or the word null leaves it without a
    // value.
    const auto rules = ParseReplyTable(
        "# comment\n"
        "echo a\n"
        "fixed b {\"x\": 1}\n"
        "rename c d\n"
        "rename e f text with spaces\n"
        "push g 250 h null\n"
        "silent i   # trailing comment\n");
    ASSERT_EQ(rules.size(), 6u);
    EXPECT_EQ(rules.at("a").kind, ReplyRule::Kind::Echo);
    EXPECT_EQ(rules.at("b").result, std::optional<std::string>("{\"x\": 1}"));
    EXPECT_EQ(rules.at("c").replyName, "d");
    EXPECT_FALSE(rules.at("c").result.has_value());
    EXPECT_EQ(rules.at("e").result, std::optional<std::string>("text with spaces"));
    EXPECT_EQ(rules.at("g").kind, ReplyRule::Kind::PushAfter);
    EXPECT_EQ(rules.at("g").delayMs, 250);
    EXPECT_FALSE(rules.at("g").result.has_value());
    EXPECT_EQ(rules.at("i").kind, ReplyRule::Kind::NoReply);
}

TEST(GameServerTest, RejectsMalformedLinesWithTheirNumber) {
    for (const char* bad : {"frobnicate a", "echo", "rename a", "push a -1 b", "push a x b"}) {
        try {
            ParseReplyTable(std::string("echo ok\n") + bad + "\n");
            FAIL() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
        }
    }
}

// Many short connections: the server keeps the records of the newest closed sessions only and
// lets the closed sessions themselves go.
TEST(GameServerTest, ClosedSessionsAreKeptInABoundedWindow) {
    GameServer::Server server(GameServer::GameServerOptions{});
    server.Start();
    constexpr int kConnections = 600;
    for (int k = 0; k < kConnections; ++k) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(server.Port());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        std::uint8_t handshake[9] = {};
        // TCP may deliver the nine bytes in pieces, and MSG_WAITALL waits for all of them.
        ASSERT_EQ(::recv(fd, handshake, sizeof handshake, MSG_WAITALL), 9);
        handshake[0] = 1;  // answer with any non-zero key
        // MSG_NOSIGNAL turns a send to a closed peer into an error return; SIGPIPE would end the
        // whole test process.
        ASSERT_EQ(::send(fd, handshake, sizeof handshake, MSG_NOSIGNAL), 9);
        ::close(fd);
    }
    // The server notices the closes later than the client makes them. Ids start at 1, so the last
    // is 600, and the empty check has to come before back().
    ASSERT_TRUE(server.WaitUntil(
        [](const auto& sessions) {
            return !sessions.empty() && sessions.back().id == kConnections &&
                   std::all_of(sessions.begin(), sessions.end(), [](const auto& r) { return r.closed; });
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(server.ConnectionCount(), kConnections);
    const auto sessions = server.Sessions();
    // The total count goes on past the window. If 100 records were kept, the front id would be 600
    // - 100 + 1 = 501.
    EXPECT_LE(sessions.size(), GameServer::CLOSED_RECORD_WINDOW);
    // The window holds the newest ones, in order, with what they saw.
    EXPECT_EQ(sessions.front().id, kConnections - static_cast<int>(sessions.size()) + 1);
    EXPECT_TRUE(sessions.back().clientPublicKey.has_value());
    EXPECT_LE(server.HeldSessionCount(), 2u);
    server.Stop();
}
