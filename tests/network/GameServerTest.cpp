#include <gtest/gtest.h>

#include "GameServer.h"

using GameServer::ParseReplyTable;
using GameServer::ReplyRule;

TEST(GameServerTest, ParsesTheReplyTable) {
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
