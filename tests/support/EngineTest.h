#pragma once
// Test fixture for everything that runs on the engine: a fresh process state, a private data
// folder, the sample's built-in resources, and a recorder of every log message.
//
//   class MyTest : public QovTest::EngineTest {};
//   TEST_F(MyTest, Fires) { StepFrames(4, 0.25f); EXPECT_TRUE(Log().Contains("fired")); }
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace QovTest {

// Records engine log messages from the main thread and from any other thread.
class LogRecorder {
public:
    struct Entry {
        std::string condition;
        std::string stackTrace;
        Engine::LogType type;
        bool mainThread;
    };
    void Start();
    void Stop();
    std::vector<Entry> Entries() const;
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;
    int CountType(Engine::LogType type) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    int m_listener = 0;
};

std::filesystem::path SourceDir();
std::filesystem::path SampleDir();
// A fresh, empty folder under the system temp folder; removed by the fixture's TearDown.
std::filesystem::path MakeTempDir(const std::string& prefix);

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void StepFrames(int count, float dt = 1.0f / 60.0f);
    const std::filesystem::path& DataDir() const { return m_dataDir; }
    LogRecorder& Log() { return m_log; }
    const std::vector<std::string>& OpenedUrls() const { return m_openedUrls; }

private:
    std::filesystem::path m_dataDir;
    LogRecorder m_log;
    std::vector<std::string> m_openedUrls;
};

}  // namespace QovTest
