// The client's development mode on a copy of the sample: the assembly built from edited
// sources, edits reloaded into the running game, the run kept alive after the game quits until
// SIGINT; without --dev, a stale assembly is named on stderr.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/EngineTest.h"
#include "ToolProcess.h"

namespace {

namespace fs = std::filesystem;

class ClientDevTest : public testing::Test {
protected:
    void SetUp() override {
        m_work = QovTest::MakeTempDir("client-dev");
        m_sample = m_work / "sample";
        fs::create_directories(m_sample);
        // Everything but the signing keys: the client signs with a key pair made for the run.
        for (const auto& entry : fs::directory_iterator(QOV_SAMPLE_DIR))
            if (entry.path().filename() != "keys")
                fs::copy(entry.path(), m_sample / entry.path().filename(), fs::copy_options::recursive);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_work, ignored);
    }
    std::string Read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Puts a line at the start of the game's entry.
    void EditEntry(const std::string& line) const {
        const fs::path global = m_sample / "hotfix" / "Hotfix" / "Global.lua";
        std::string source = Read(global);
        const std::string entry = "function Global.Startup()\n";
        const auto at = source.find(entry);
        ASSERT_NE(at, std::string::npos);
        source.insert(at + entry.size(), "  " + line + "\n");
        std::ofstream(global, std::ios::trunc) << source;
    }
    void WriteModule(const std::string& source) const {
        std::ofstream(m_sample / "hotfix" / "Hotfix" / "DevProbe.lua", std::ios::trunc) << source;
    }
    std::vector<std::string> Args(std::vector<std::string> extra) const {
        std::vector<std::string> args = {"--yes", "--data", (m_work / "data").string(), "--sample",
                                         m_sample.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    fs::path m_work, m_sample;
};

TEST_F(ClientDevTest, WithoutDevAnAssemblyThatDoesNotMatchItsSourcesIsNamed) {
    const fs::path dll = m_sample / "content/Assets/Bundles/TextAsset/DLL/HotUpdateScripts.dll.bytes";
    const std::string packed = Read(dll);
    const auto current = ToolTest::Run(QOV_TOOL_CLIENT, Args({"--seconds", "0.5"}));
    EXPECT_EQ(current.err.find("does not match"), std::string::npos) << current.err;
    EditEntry("Core.Logger.Log('game: edited entry')");
    const auto stale = ToolTest::Run(QOV_TOOL_CLIENT, Args({"--seconds", "0.5"}));
    EXPECT_NE(stale.err.find("qov_client: warning: the hot-fix assembly in " + dll.parent_path().string() +
                             " does not match the script sources in " + (m_sample / "hotfix").string()),
              std::string::npos)
        << stale.err;
    EXPECT_EQ(Read(dll), packed);  // left as it is
}

TEST_F(ClientDevTest, DevRunsTheEditedSourcesReloadsEditsAndKeepsRunningUntilInterrupted) {
    EditEntry("Core.Logger.Log('game: edited entry')");
    ToolTest::ToolProcess client(QOV_TOOL_CLIENT, Args({"--dev", "--watch"}));
    EXPECT_TRUE(
        client.WaitForLine("dev: rebuilt the hot-fix assembly from " + (m_sample / "hotfix").string()));
    ASSERT_TRUE(client.WaitForLine("game: edited entry"));
    // A new module goes into the running game; a broken edit keeps the old code; the fix goes in.
    WriteModule("Core.Logger.Log('game: probe 1')\n");
    EXPECT_TRUE(client.WaitForLine("game: probe 1"));
    EXPECT_TRUE(client.WaitForLine("dev: reloaded Hotfix.DevProbe"));
    WriteModule("Core.Logger.Log('game: probe 2'\n");
    EXPECT_TRUE(client.WaitForLine("reload failed, the old code keeps running: Hotfix/DevProbe.lua:2:"));
    WriteModule("Core.Logger.Log('game: probe 3')\n");
    EXPECT_TRUE(client.WaitForLine("game: probe 3"));
    // The game quits by itself; the client stays until it is interrupted.
    ASSERT_TRUE(client.WaitForLine("dev: the game quit; the client keeps running", std::chrono::seconds(60)));
    EXPECT_TRUE(client.Running());
    EXPECT_EQ(client.Stop(SIGINT), 0);
    // The packed assembly now holds the last good sources.
    const std::string dll =
        Read(m_sample / "content/Assets/Bundles/TextAsset/DLL/HotUpdateScripts.dll.bytes");
    EXPECT_NE(dll.find("game: probe 3"), std::string::npos);
    EXPECT_NE(dll.find("game: edited entry"), std::string::npos);
}

}  // namespace
