// The one JSON reader of files and network input: its depth and size limits, and the path it
// names when a document goes too deep.
#include "engine/JsonParse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a balanced text by repeating open, then inner, then close. Nested("[", "]", 2) gives
// [[1]], and zero levels gives inner alone.
std::string Nested(const std::string& open, const std::string& close, int levels,
                   const std::string& inner = "1") {
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < levels; ++i)
        text += close;
    return text;
}

TEST(JsonParse, RefusesWhatItMustWithTheReasonAndThePath) {
    struct Case {
        const char* name;
        std::string text;
        Engine::JsonLimits limits;
        // Matched as a substring, so a case can name just the telling part of the message.
        std::string reason;  // part of the error
    };
    const std::vector<Case> cases = {
        {"DeepObjects",
         Nested(R"({"accounts":)", "}", 100000),
         {},
         "deeper than 64 levels at " +
             [] {
                 // The outermost object is level 1, so the first one past 64 levels sits 64 keys
                 // down: one name here and 63 more from the loop.
                 std::string path = "accounts";
                 for (int i = 1; i < 64; ++i)
                     path += ".accounts";
                 return path;
             }()},
        {"DeepArrays", Nested("[", "]", 5000), {}, "deeper than 64 levels at [0][0]"},
        {"MixedPath", R"({"a": [1, 2, {"b": [[3]]}]})", {.maxDepth = 4}, "deeper than 4 levels at a[2].b[0]"},
        {"TooLarge", R"({"a": "0123456789"})", {.maxBytes = 8}, "larger than the limit of 8 bytes"},
        {"Syntax", R"({"a": )", {}, "parse error"},
        {"TrailingText", R"({"a": 1} x)", {}, "parse error"},
        {"Empty", "", {}, "parse error"},
    };
    for (const Case& c : cases) {
        std::string error;
        // The same limits go to both entry points: this one reports through error and a discarded
        // document, ParseJson below by throwing.
        const Engine::Json document = Engine::TryParseJson(c.text, error, c.limits);
        EXPECT_TRUE(document.is_discarded()) << c.name;
        // The DeepObjects path alone runs to several hundred characters, so a failure prints just
        // the start of the error.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error.substr(0, 300);
        EXPECT_THROW(Engine::ParseJson(c.text, c.limits), Engine::JsonParseError) << c.name;
    }
}

TEST(JsonParse, ReadsDocumentsUpToTheLimitAsTheLibraryDoes) {
    // 18446744073709551615 is the largest unsigned 64-bit value; it would not fit a signed
    // integer.
    const std::string text =
        R"({"z": 1, "a": [true, null, 2.5, -3, 18446744073709551615, "\u00e9"], "m": {}})";
    std::string error;
    const Engine::Json document = Engine::TryParseJson(text, error);
    ASSERT_FALSE(document.is_discarded()) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(document, Engine::Json::parse(text));
    EXPECT_EQ(document.begin().key(), "z") << "members keep their written order";
    // nlohmann::json sorts its keys, so it is the reference for the sorted reader, while
    // Engine::Json is compared with its own parse.
    EXPECT_EQ(Engine::ParseSortedJson(text), nlohmann::json::parse(text));

    const std::string deepest = Nested("[", "]", Engine::JsonLimits::DEFAULT_MAX_DEPTH);
    EXPECT_EQ(Engine::ParseJson(deepest), Engine::Json::parse(deepest)) << "64 levels are allowed";
    // One more pair of brackets makes 65 levels, the first depth refused.
    EXPECT_THROW(Engine::ParseJson("[" + deepest + "]"), Engine::JsonParseError);
}

}  // namespace
