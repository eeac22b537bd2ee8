// The command lines of the executables in tools/: help, bad options, bad numbers and ports,
// missing folders and files.
#include <gtest/gtest.h>

#include <algorithm>

#include "OptionParser.h"
#include "ToolProcess.h"

namespace {

// badNumber holds the option name first and its malformed value second. The whole list makes a
// bad-number command line, and element 0 alone makes one whose value is missing.
struct Tool {
    const char* name;
    std::string path;
    std::vector<std::string> badNumber;  // a malformed number for one of its options
};

// Each bad number breaks strict reading in its own way: a trailing unit, an exponent, a leading
// space, a hex prefix, a fraction. A prefix reader such as strtol would take "5s" as 5 and " 1" as
// 1, so these show that the whole text has to be a plain number.
std::vector<Tool> AllTools() {
    return {
        {"qov_client", QOV_TOOL_CLIENT, {"--seconds", "5s"}},
        {"content_server", QOV_TOOL_CONTENT_SERVER, {"--header-timeout", "1e3"}},
        {"devtool_sample", QOV_TOOL_DEVTOOL_SAMPLE, {"--seconds", " 1"}},
        {"game_server", QOV_TOOL_GAME_SERVER, {"--heartbeat", "0x10"}},
        {"packer", QOV_TOOL_PACKER, {"--version", "1.0"}},
    };
}

// Wrapping the literals in std::string makes != compare characters; two const char* would compare
// addresses. A new tool without a --port option has to be added here, or the help and port checks
// will fail for it.
bool HasPort(const Tool& tool) {
    return tool.name != std::string("qov_client") && tool.name != std::string("packer");
}

// Counts newline characters, so text that lacks its final newline counts one less: "a\nb" gives 1.
// An error message must therefore end in a newline to count as one line.
int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// One line on stderr naming the program, with the hint, and nothing on stdout.
void ExpectOneErrorLine(const ToolTest::RunResult& r, const Tool& tool, const std::string& part) {
    // Status 2 stands for a command line that cannot be parsed; a well-formed one naming a missing
    // file or folder ends with 1.
    EXPECT_EQ(r.status, 2) << tool.name << ": " << r.err;
    EXPECT_EQ(Lines(r.err), 1) << tool.name << ": " << r.err;
    // rfind with start position 0 can only match at the very beginning, so a result of 0 means
    // "starts with" and anything else gives npos.
    EXPECT_EQ(r.err.rfind(std::string(tool.name) + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << tool.name;
}

}  // namespace

TEST(ToolCommandLine, HelpGoesToStdoutAndExitsZero) {
    for (const auto& tool : AllTools()) {
        const auto r = ToolTest::Run(tool.path, {"--help"});
        EXPECT_EQ(r.status, 0) << tool.name;
        EXPECT_EQ(r.out.rfind(std::string("usage: ") + tool.name, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--help"), std::string::npos);
        EXPECT_EQ(r.err, "") << tool.name;
        // Port 0..65535 handling is tested only for the tools whose help must offer it, and this
        // ties HasPort to the real help text.
        if (HasPort(tool)) {
            EXPECT_NE(r.out.find("--port PORT"), std::string::npos) << tool.name;
        }
    }
}

TEST(ToolCommandLine, BadOptionsAndValuesAreOneLineAndStatusTwo) {
    for (const auto& tool : AllTools()) {
        ExpectOneErrorLine(ToolTest::Run(tool.path, {"--no-such-option"}), tool,
                           "unknown option --no-such-option");
        // The message must name the offending option, so the option's own name serves as the
        // expected part.
        ExpectOneErrorLine(ToolTest::Run(tool.path, tool.badNumber), tool, tool.badNumber[0]);
        // The option is the last argument here, so there is nothing after it to take as its value.
        ExpectOneErrorLine(ToolTest::Run(tool.path, {tool.badNumber[0]}), tool, "needs a value");
        if (!HasPort(tool)) continue;
        // 65536 is the first value past the range, while "+80", "80x" and "0x50" are forms a
        // lenient number reader could accept in whole or part. The empty string is passed as a
        // real, empty argument, which differs from leaving the value out.
        for (const char* port : {"70000", "65536", "-1", "+80", "80x", "", "0x50"})
            ExpectOneErrorLine(ToolTest::Run(tool.path, {"--port", port}), tool, "wants a port 0..65535");
    }
}

// A URL or host option with a CR, LF or other control character is refused, and the refusal
// itself stays one line (the characters are shown escaped).
TEST(ToolCommandLine, AddressOptionsRefuseControlCharacters) {
    const std::vector<Tool> tools = AllTools();
    // The iterator is dereferenced without a check against end(), so every name used in the cases
    // below must appear in AllTools.
    const auto tool = [&](const char* name) {
        return *std::find_if(tools.begin(), tools.end(),
                             [&](const Tool& t) { return t.name == std::string(name); });
    };
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        const char* part;
    };
    // Both ways of giving a value are covered, as a separate argument and after "=", so neither
    // can bypass the check. The characters sit at the start, in the middle and at the end of
    // values.
    const std::vector<Case> cases = {
        {"qov_client", {"--content-url", "http://127.0.0.1:1/\r\nforged line"}, "without control characters"},
        {"qov_client", {"--content-url=http://127.0.0.1:1/\x1b[2J"}, "without control characters"},
        {"qov_client", {"--game-server", "127.0.0.1\n:80"}, "wants HOST:PORT"},
        {"content_server", {"--address", "127.0.0.1\n"}, "without control characters"},
        {"devtool_sample", {"--address", "127.0.0.1\r"}, "without control characters"},
        {"game_server", {"--host", "\t127.0.0.1"}, "without control characters"},
    };
    for (const Case& c : cases) {
        const auto r = ToolTest::Run(tool(c.tool).path, c.args);
        ExpectOneErrorLine(r, tool(c.tool), c.part);
        // ExpectOneErrorLine counts only '\n', so a raw carriage return would pass it and needs a
        // check of its own.
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
        // The C++ literal "\\x" is a backslash followed by x, the start of the escaped form in the
        // message.
        EXPECT_NE(r.err.find("\\x"), std::string::npos) << "shown escaped: " << r.err;
    }
}

// These command lines parse correctly and fail only when the path is looked at, hence status 1.
// The packer's executable serves as a path that exists but is not a folder.
TEST(ToolCommandLine, MissingFoldersAndFilesAreClearErrors) {
    const std::string missing = "/nonexistent/qov-missing";
    struct Case {
        std::string path;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {QOV_TOOL_CONTENT_SERVER, {"--port", "0", missing}, "content folder " + missing + " does not exist"},
        {QOV_TOOL_CONTENT_SERVER, {"--port", "0", QOV_TOOL_PACKER}, "is not a folder"},
        {QOV_TOOL_GAME_SERVER, {"--rules", missing}, "rules file " + missing + " does not exist"},
        {QOV_TOOL_CLIENT, {"--sample", missing}, "sample folder " + missing + " does not exist"},
        {QOV_TOOL_PACKER,
         {"--source", missing, "--rules", missing, "--output", missing, "--version", "1"},
         "source folder " + missing + " does not exist"},
    };
    for (const auto& c : cases) {
        const auto r = ToolTest::Run(c.path, c.args);
        EXPECT_EQ(r.status, 1) << c.path << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A required option left out is a command-line error.
    const auto r = ToolTest::Run(QOV_TOOL_PACKER, {"--source", missing});
    // The source folder is missing as well, yet the status is 2 and the message is about --rules:
    // required options are checked before any path is.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--rules is required"), std::string::npos) << r.err;
    EXPECT_EQ(ToolTest::Run(QOV_TOOL_CONTENT_SERVER, {}).status, 2) << "ROOT is required";
}

// Runs the parser inside the test process. Every target starts with a value different from the one
// parsed later (port 1 becomes 0, count 3 becomes -5), so an option that is silently ignored shows
// up.
TEST(ToolCommandLine, ParserReadsNumbersStrictlyAndBothValueForms) {
    int port = 1, count = 3;
    double seconds = 0.5;
    bool flag = false;
    std::string text = "keep";
    std::optional<std::string> second;
    Tools::OptionParser parser("t", "test");
    parser.Port("--port", "p", port)
        .Integer("--count", "N", "c", -5, 5, count)
        .Number("--seconds", "S", "s", 0, 10, seconds)
        .Flag("--flag", "f", flag)
        .Text("--text", "T", "t", text)
        .OptionalSecond("--text", "MORE", second);
    // The first element is the program name, as in main. "-5" must be read as the value of --count
    // although it starts with a dash, and it is also the lowest value allowed. The "b" after "a"
    // goes to the optional second value of --text.
    const char* good[] = {"t",    "--port=0", "--count", "-5", "--seconds",
                          "2.25", "--flag",   "--text",  "a",  "b"};
    EXPECT_EQ(parser.Parse(10, good), std::nullopt);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(count, -5);
    EXPECT_DOUBLE_EQ(seconds, 2.25);
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, "a");
    EXPECT_EQ(second, "b");
    // 6 and 11 lie just past the upper limits of 5 and 10. "nan" and "inf" are texts that strtod
    // accepts, and the twenty-digit number does not fit in 64 bits.
    const std::vector<std::vector<const char*>> bad = {
        {"t", "--count", "6"},     {"t", "--count", "1.0"},  {"t", "--seconds", "nan"},
        {"t", "--seconds", "inf"}, {"t", "--seconds", "11"}, {"t", "--seconds", "1,5"},
        {"t", "--flag=yes"},       {"t", "extra"},           {"t", "--count", "99999999999999999999"},
    };
    for (const auto& argv : bad)
        EXPECT_EQ(parser.Parse(static_cast<int>(argv.size()), argv.data()), 2) << argv[1];
    EXPECT_EQ(port, 0) << "a failed parse does not reach targets it did not get to";
}
