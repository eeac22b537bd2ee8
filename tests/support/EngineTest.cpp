/*
 * Gives each test a freshly reset engine with its own folders, and records what the engine logs.
 * SetUp resets the runtime, points the device profile into a new temp folder and starts the
 * recorder last; TearDown stops the recorder first, then resets the runtime and deletes the
 * folder. Log messages can arrive on other threads, so the recorder locks its entries and hands
 * out copies or counts.
 */
#include "support/EngineTest.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "engine/Application.h"
#include "engine/DeviceProfile.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"

namespace QovTest {

void LogRecorder::Start() {
    // The listener captures this, so Stop has to run before the recorder is destroyed.
    m_listener = Engine::LogEvents::AddThreadedListener(
        [this](const std::string& condition, const std::string& stackTrace, Engine::LogType type) {
            std::lock_guard lock(m_mutex);
            m_entries.push_back({condition, stackTrace, type, Engine::Runtime::IsMainThread()});
        });
}
void LogRecorder::Stop() {
    // 0 means no listener, which lets Stop run twice or without Start.
    if (m_listener) Engine::LogEvents::RemoveThreadedListener(m_listener);
    m_listener = 0;
}
std::vector<LogRecorder::Entry> LogRecorder::Entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}
bool LogRecorder::Contains(const std::string& text) const {
    // Takes no lock itself: Count locks the mutex, which is not recursive.
    return Count(text) > 0;
}
int LogRecorder::Count(const std::string& text) const {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& e : m_entries)
        if (e.condition.find(text) != std::string::npos) ++n;
    return n;
}
int LogRecorder::CountType(Engine::LogType type) const {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& e : m_entries)
        if (e.type == type) ++n;
    return n;
}
void LogRecorder::Clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

std::filesystem::path SourceDir() {
    return QOV_SOURCE_DIR;
}
std::filesystem::path SampleDir() {
    return SourceDir() / "sample";
}

std::filesystem::path MakeTempDir(const std::string& prefix) {
    static std::atomic<int> counter{0};
    // The process id separates parallel runs, the counter separates calls within one process, and
    // the clock guards against a folder left by an earlier process with the same id.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    auto dir =
        std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" +
                                                  std::to_string(counter++) + "-" + std::to_string(stamp));
    std::filesystem::create_directories(dir);
    return dir;
}

void EngineTest::SetUp() {
    Engine::Runtime::ResetForTests();
    // Any value of the variable, even an empty one, turns the console output on.
    Engine::LogEvents::SetConsoleOutput(std::getenv("QOV_TEST_CONSOLE") != nullptr);
    m_dataDir = MakeTempDir("qov-test");
    Engine::DeviceProfile profile;
    profile.persistentDataPath = (m_dataDir / "persistent").string();
    profile.streamingAssetsPath = (m_dataDir / "streaming").string();
    profile.temporaryCachePath = (m_dataDir / "cache").string();
    Engine::Device::SetProfile(profile);
    Engine::Resources::SetRoot((SampleDir() / "BuiltinResources").string());
    // Records the address and reports success, so no browser opens.
    Engine::Application::SetUrlOpener([this](const std::string& url) {
        m_openedUrls.push_back(url);
        return true;
    });
    m_log.Start();
}

void EngineTest::TearDown() {
    m_log.Stop();
    Engine::Runtime::ResetForTests();
    std::error_code ec;
    // The error_code form does not throw, so a folder that cannot be removed does not fail the
    // test.
    std::filesystem::remove_all(m_dataDir, ec);
}

void EngineTest::StepFrames(int count, float dt) {
    for (int i = 0; i < count; ++i)
        Engine::Runtime::Step(dt);
}

}  // namespace QovTest
