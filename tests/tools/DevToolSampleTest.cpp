// The developer tool's sample host end to end: where its page address (with the access token)
// goes, and the rights of its log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ToolProcess.h"

TEST(DevToolSample, TokenIsPrintedButNeverWrittenToTheLogFile) {
    const auto data = std::filesystem::temp_directory_path() /
                      ("qov-devtool-sample-test-" + std::to_string(::getpid())) / "data";
    std::filesystem::remove_all(data.parent_path());
    std::string token;
    {
        ToolTest::ToolProcess process(QOV_TOOL_DEVTOOL_SAMPLE, {"--port", "0", "--data", data.string()});
        const auto page = process.WaitForLine("DEVTOOL_PAGE ");
        ASSERT_TRUE(page);
        const auto at = page->find("token=");
        ASSERT_NE(at, std::string::npos) << *page;
        token = page->substr(at + 6);
        ASSERT_GE(token.size(), 16u);
    }  // SIGTERM: the host quits and flushes its log
    std::ifstream in(data / "Log.txt");
    ASSERT_TRUE(in) << "no log file";
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("DevTool page: http://127.0.0.1:"), std::string::npos)
        << "the address is logged";
    EXPECT_NE(text.str().find("token=…"), std::string::npos);
    EXPECT_EQ(text.str().find(token), std::string::npos) << "the token itself is not";
    struct stat info {};
    ASSERT_EQ(::stat(data.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((data / "Log.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::filesystem::remove_all(data.parent_path());
}
