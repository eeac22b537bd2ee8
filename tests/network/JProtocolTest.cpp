/*
 * Pins down the JSON form of the message envelope, a name with an optional result string. The
 * writer is compared with exact text, then its output is read back by both Parse and nlohmann as
 * an independent reader. The last tests give Parse input that the writer would not produce, first
 * valid and then malformed. Parse reports failure through an empty envelope and an error text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "network/JProtocol.h"

using Network::JProtocol;

TEST(JProtocolTest, WritesCompactAsciiEnvelope) {
    struct Case {
        JProtocol envelope;
        const char* json;
    };
    // Everything outside 32 to 126 is escaped, including 0x7F, which JSON would allow as it is.
    // U+1F600 lies above 0xFFFF and becomes a pair: 0xF600 splits into 0x3D and 0x200, giving D83D
    // and DE00. Each broken UTF-8 sequence turns into one FFFD. The "bad" literal is split because
    // the b would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {{"login", std::string("abc")}, R"({"msg":"login","result":"abc"})"},
        {{"heart", std::nullopt}, R"({"msg":"heart","result":null})"},
        {{"", std::string("")}, R"({"msg":"","result":""})"},
        {{"q", std::string("say \"hi\" \\ /")}, R"({"msg":"q","result":"say \"hi\" \\ /"})"},
        {{"c", std::string("\b\t\n\f\r\x01\x1f\x7f")},
         R"({"msg":"c","result":"\b\t\n\f\r\u0001\u001F\u007F"})"},
        {{"u", std::string("\xC3\xA9\xE4\xBD\xA0\xE5\xA5\xBD")},
         R"({"msg":"u","result":"\u00E9\u4F60\u597D"})"},
        {{"s", std::string("\xF0\x9F\x98\x80")}, R"({"msg":"s","result":"\uD83D\uDE00"})"},
        {{"bad", std::string("a\xFF"
                             "b\xC3")},
         R"({"msg":"bad","result":"a\uFFFDb\uFFFD"})"},
        {{"\xE5\x90\x8D", std::string(R"({"id":1})")}, R"({"msg":"\u540D","result":"{\"id\":1}"})"},
    };
    for (const Case& c : cases) {
        const std::string json = c.envelope.ToJson();
        EXPECT_EQ(json, c.json);
        for (char ch : json)
            EXPECT_TRUE(ch >= 32 && ch <= 126) << json;
    }
}

TEST(JProtocolTest, RoundTripsThroughParseAndNlohmann) {
    // The first result is JSON text itself and must come back as the same string, not as an
    // object. An absent result must stay absent and not turn into an empty string.
    const JProtocol envelopes[] = {
        {"login", std::string("{\"name\":\"\xE5\xBC\xA0\xE4\xB8\x89\",\"tab\":\"\t\"}")},
        {"heart", std::nullopt},
        {"emoji", std::string("\xF0\x9F\x98\x80 \x7f")},
    };
    for (const JProtocol& envelope : envelopes) {
        const std::string json = envelope.ToJson();
        auto parsed = JProtocol::Parse(json);
        ASSERT_TRUE(parsed.envelope) << parsed.error;
        EXPECT_EQ(parsed.envelope->msg, envelope.msg);
        EXPECT_EQ(parsed.envelope->result, envelope.result);
        const auto reference = nlohmann::json::parse(json);
        EXPECT_EQ(reference["msg"].get<std::string>(), envelope.msg);
    }
}

TEST(JProtocolTest, AcceptsAnyValidEnvelope) {
    struct Case {
        const char* json;
        const char* msg;
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {R"(  { "result" : "r" , "msg" : "m" }  )", "m", std::string("r")},
        {R"({"msg":"m"})", "m", std::nullopt},
        {R"({"msg":"m","result":null,"extra":[1,2,{"a":true}],"n":-1.5e3})", "m", std::nullopt},
        {R"({"m\u0073g":"\u00e9\/","result":"\ud83d\ude00"})", "\xC3\xA9/", std::string("\xF0\x9F\x98\x80")},
        {"{\"msg\":\"\xE4\xBD\xA0\",\"result\":\"x\"}", "\xE4\xBD\xA0", std::string("x")},
        {R"({"msg":"m","result":{"id":7, "ok":[false]}})", "m", std::string(R"({"id":7, "ok":[false]})")},
        {R"({"msg":"a","msg":"b"})", "b", std::nullopt},
    };
    for (const Case& c : cases) {
        auto parsed = JProtocol::Parse(c.json);
        ASSERT_TRUE(parsed.envelope) << c.json << ": " << parsed.error;
        EXPECT_EQ(parsed.envelope->msg, c.msg) << c.json;
        EXPECT_EQ(parsed.envelope->result, c.result) << c.json;
    }
}

TEST(JProtocolTest, RejectsWhatIsNotAnEnvelope) {
    // Covers cut-off or trailing text, a missing or non-string msg, bad escapes, a lone surrogate,
    // and faults inside members that would otherwise be skipped. The bytes C0 AF are an overlong
    // form of a slash, which UTF-8 forbids.
    const char* bad[] = {
        "",
        "not json",
        "[]",
        R"("msg")",
        R"({"msg":"m")",
        R"({"msg":"m",})",
        R"({"msg":"m"} x)",
        R"({"result":"r"})",
        R"({"msg":5})",
        R"({"msg":"a\qb"})",
        R"({"msg":"\ud83d"})",
        R"({"msg":"\u12"})",
        R"({"msg":"m","x":01})",
        R"({"msg":"m","x":tru})",
        "{\"msg\":\"a\nb\"}",
        "{\"msg\":\"\xFF\"}",
        "{\"msg\":\"\xC0\xAF\"}",
        R"({"msg":"m","x":[1,]})",
    };
    for (const char* json : bad) {
        auto parsed = JProtocol::Parse(json);
        EXPECT_FALSE(parsed.envelope) << json;
        EXPECT_FALSE(parsed.error.empty()) << json;
    }
    // The brackets balance, so the nesting depth alone is the reason to refuse this text. It must
    // fail as an ordinary parse error without running out of stack.
    const std::string deep =
        "{\"msg\":\"m\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_FALSE(JProtocol::Parse(deep).envelope);
}
