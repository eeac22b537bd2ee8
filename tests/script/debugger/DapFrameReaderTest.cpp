/*
 * Tests the parts of the debugger that need neither a socket nor a Lua state. Raw bytes are cut
 * into message bodies by the frame reader, and a body is then parsed into a request or refused
 * with an error text. The breakpoint table decides whether a running chunk and line match what an
 * editor asked for, although the two sides may spell the file's path differently.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/debugger/BreakpointTable.h"
#include "script/debugger/DapFrameReader.h"
#include "script/debugger/DapProtocol.h"

namespace {

using Script::DapFrameReader;

// Takes out whatever bodies are complete and stops at the first gap; an unfinished message stays
// in the reader and is completed by later Feed calls.
std::vector<std::string> Bodies(DapFrameReader& reader) {
    std::vector<std::string> bodies;
    while (auto body = reader.NextBody()) {
        bodies.push_back(*body);
    }
    return bodies;
}

TEST(DapFrameReaderTest, CutsMessagesWhateverTheSplit) {
    // The second message tests lenient header parsing: an unrelated header comes first, the name
    // is in lower case and spaces surround the 7, which is the byte length of {"a":1}.
    const std::string stream =
        "Content-Length: 2\r\n\r\n{}Content-Type: x\r\ncontent-length:  7 \r\n\r\n{\"a\":1}";
    // A chunk of 1 splits each line ending and body, while the full size delivers both messages in
    // one Feed.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{5}, stream.size()}) {
        DapFrameReader reader;
        std::vector<std::string> bodies;
        for (std::size_t i = 0; i < stream.size(); i += chunk) {
            ASSERT_TRUE(reader.Feed(stream.substr(i, chunk))) << reader.Error();
            for (auto& body : Bodies(reader)) {
                bodies.push_back(body);
            }
        }
        EXPECT_EQ(bodies, (std::vector<std::string>{"{}", "{\"a\":1}"})) << "chunk " << chunk;
    }
}

TEST(DapFrameReaderTest, RefusesMalformedHeaders) {
    struct Case {
        std::string input;
        std::string error;
    };
    // The value has to be digits throughout, so 12a is not read as 12, and a number too large to
    // hold counts as malformed. 1048577 is 1024 * 1024 + 1. The first padding case has no line end
    // at all: the reader must give up on length alone and not go on buffering while it waits for
    // one.
    const std::vector<Case> cases = {
        {"Content-Length: 12a\r\n\r\n", "not a decimal number"},
        {"Content-Length: -1\r\n\r\n", "not a decimal number"},
        {"Content-Length: \r\n\r\n", "not a decimal number"},
        {"Content-Length: 99999999999999999999999\r\n\r\n", "not a decimal number"},
        {"Content-Length: 1048577\r\n\r\n", "exceeds the limit"},
        {"Content-Type: json\r\n\r\n{}", "missing Content-Length"},
        {"Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}", "repeated Content-Length"},
        {"Content-Length 2\r\n\r\n{}", "without ':'"},
        {"X-Padding: " + std::string(2000, 'x'), "header section too long"},
        {"X-Padding: " + std::string(2000, 'x') + "\r\n\r\n", "header section too long"},
    };
    for (const Case& c : cases) {
        DapFrameReader reader;
        EXPECT_FALSE(reader.Feed(c.input)) << c.input.substr(0, 40);
        EXPECT_TRUE(reader.Failed());
        EXPECT_NE(reader.Error().find(c.error), std::string::npos) << reader.Error();
        // Failure is final: no body comes out, and even a well-formed message fed afterwards is
        // refused.
        EXPECT_FALSE(reader.NextBody());
        EXPECT_FALSE(reader.Feed("Content-Length: 2\r\n\r\n{}")) << "a failed reader accepts nothing more";
    }
}

TEST(DapFrameReaderTest, BodyAtTheCapIsAccepted) {
    DapFrameReader reader;
    // The cap is inclusive. A body of spaces is not valid JSON, but the reader only counts bytes
    // and leaves parsing to the next stage.
    const std::string body(DapFrameReader::MAX_BODY_BYTES, ' ');
    ASSERT_TRUE(reader.Feed("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    EXPECT_EQ(reader.NextBody()->size(), body.size());
}

TEST(DapProtocolTest, ParsesRequestsAndRefusesOtherShapes) {
    std::string error;
    auto request = Script::ParseDapRequest(R"({"seq":4,"type":"request","command":"threads"})", error);
    ASSERT_TRUE(request) << error;
    EXPECT_EQ(request->seq, 4);
    EXPECT_EQ(request->command, "threads");
    // The request had no arguments member; an empty object takes its place, so code that handles
    // the request can look up keys directly.
    EXPECT_TRUE(request->arguments.is_object());

    for (const char* body : {"not json", "[1,2]", R"({"seq":1,"type":"event","command":"x"})",
                             R"({"seq":"1","type":"request","command":"x"})", R"({"seq":1,"type":"request"})",
                             R"({"seq":1,"type":"request","command":""})",
                             R"({"seq":1,"type":"request","command":"x","arguments":[1]})"}) {
        // Cleared on each pass, so an error left by the previous body cannot satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(Script::ParseDapRequest(body, error)) << body;
        EXPECT_FALSE(error.empty()) << body;
    }
}

TEST(DapProtocolTest, DumpNeverThrowsOnBytesThatAreNotUtf8) {
    // Bytes 0xff and 0xfe never occur in UTF-8, and the JSON library's dump throws on them by
    // default. Lua strings may hold arbitrary bytes, so a variable's value can contain them.
    const std::string text = Script::DumpDap({{"value", std::string("\xff\xfe ok")}});
    EXPECT_NE(text.find("ok"), std::string::npos);
}

TEST(BreakpointTableTest, EditorPathsMatchChunkPathsBySuffix) {
    struct Case {
        const char* chunk;
        const char* editor;
        bool match;
    };
    // A match needs whole path components from the end: MyBattle.lua ends in Battle.lua but is
    // another file, and a path without the game folder fails too. Backslashes count as slashes,
    // dot segments are resolved, leading ".." parts of the chunk are ignored, and letter case
    // matters.
    const Case cases[] = {
        {"game/scripts/Battle.lua", "/home/dev/project/game/scripts/Battle.lua", true},
        {"game/scripts/Battle.lua", "C:\\work\\project\\game\\scripts\\Battle.lua", true},
        {"./game/scripts/Battle.lua", "/home/dev/project/game/./scripts/../scripts/Battle.lua", true},
        {"../shared/game/Battle.lua", "/src/shared/game/Battle.lua", true},
        {"/abs/game/Battle.lua", "/abs/game/Battle.lua", true},
        {"game/scripts/Battle.lua", "game/scripts/Battle.lua", true},
        {"game/scripts/Battle.lua", "/home/dev/project/game/scripts/OtherBattle.lua", false},
        {"game/scripts/Battle.lua", "/home/dev/project/game/scripts/MyBattle.lua", false},
        {"game/scripts/Battle.lua", "/home/dev/project/scripts/Battle.lua", false},
        {"game/scripts/Battle.lua", "/home/dev/project/game/scripts/battle.lua", false},
        {"game/scripts/Battle.lua", "", false},
    };
    for (const Case& c : cases) {
        Script::BreakpointTable table;
        table.Set(c.editor, {7});
        // Set takes the editor's path as it comes, but Matches is given a chunk path that has
        // already been normalised.
        EXPECT_EQ(table.Matches(Script::BreakpointTable::NormalisePath(c.chunk), 7), c.match)
            << c.chunk << " vs " << c.editor;
        EXPECT_FALSE(table.Matches(Script::BreakpointTable::NormalisePath(c.chunk), 8));
    }
}

TEST(BreakpointTableTest, SetReplacesTheLinesOfOneFile) {
    Script::BreakpointTable table;
    // The result has one flag per requested line, in order. Lines start at 1, so 0 and -2 are
    // refused while 3 and 5 are kept.
    EXPECT_EQ(table.Set("/p/a.lua", {3, 0, 5, -2}), (std::vector<bool>{true, false, true, false}));
    table.Set("/p/b.lua", {9});
    EXPECT_TRUE(table.HasLine(3) && table.HasLine(5) && table.HasLine(9));
    table.Set("/p/a.lua", {4});
    EXPECT_FALSE(table.HasLine(3));
    EXPECT_TRUE(table.Matches("a.lua", 4));
    // An empty list removes the file's entry, and after both calls the table is empty again.
    table.Set("/p/a.lua", {});
    table.Set("/p/b.lua", {});
    EXPECT_TRUE(table.Empty());
    EXPECT_FALSE(table.HasLine(9));
}

}  // namespace
