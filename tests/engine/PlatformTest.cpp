/*
 * Checks the engine's platform services against a simulated device: stored preferences, input,
 * device facts, screenshots, resource paths, and log output. Most tests feed a state in, through a
 * device profile, simulated input or a frame buffer, and read it back through the public getters;
 * input needs a frame step in between. Runtime::ResetForTests stands in for a process restart, so
 * tests that need the same store afterwards save the device profile and set it again. Some tests
 * use real system features, namely a forked writer that gets killed, worker threads and redirected
 * standard streams.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <chrono>
#include <thread>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/Screen.h"
#include "engine/ServiceState.h"
#include "engine/SystemInfo.h"
#include "engine/Texture2D.h"
#include "support/EngineTest.h"

namespace {

class PlatformTest : public QovTest::EngineTest {};

TEST_F(PlatformTest, PreferenceStoreTypesDefaultsAndDeletion) {
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("n", 7), 7);
    Engine::PlayerPrefs::SetInt("n", 3);
    Engine::PlayerPrefs::SetFloat("f", 0.5f);
    // Both kinds of quotes and multi-byte characters have to survive storage unchanged, so an
    // escaping mistake in the store would show here.
    Engine::PlayerPrefs::SetString("s", "文字 'quoted' \"x\"");
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("n"), 3);
    EXPECT_FLOAT_EQ(Engine::PlayerPrefs::GetFloat("f"), 0.5f);
    EXPECT_EQ(Engine::PlayerPrefs::GetString("s"), "文字 'quoted' \"x\"");
    EXPECT_EQ(Engine::PlayerPrefs::GetFloat("n", 9), 9);  // another type reads as the default
    Engine::PlayerPrefs::DeleteKey("n");
    EXPECT_FALSE(Engine::PlayerPrefs::HasKey("n"));
    // The store is a file: a fresh process state reads the same values.
    const auto profile = Engine::Device::Profile();
    Engine::Runtime::ResetForTests();
    Engine::Device::SetProfile(profile);
    EXPECT_FLOAT_EQ(Engine::PlayerPrefs::GetFloat("f"), 0.5f);
}

// Kills a process in the middle of its writes and checks that each key holds a complete value from
// the current or the previous round.
TEST_F(PlatformTest, KilledWriterLeavesEveryKeyOldOrNew) {
    constexpr int kKeys = 50;
    // Gives every key a value before the fork. A later read that falls back to -1 therefore means
    // that a key was lost.
    for (int k = 0; k < kKeys; ++k)
        Engine::PlayerPrefs::SetInt("k" + std::to_string(k), 0);
    Engine::PlayerPrefs::SetString("marker", "old");
    const pid_t child = fork();
    // Must stop the test on failure: with child at -1, the kill below would signal every process
    // this user may signal.
    ASSERT_GE(child, 0);
    // The child stays in this loop until it is killed, so it never returns into the test
    // framework.
    if (child == 0) {
        // Rounds of writes: round r stores r under every key, and a text that names the round.
        for (int round = 1;; ++round) {
            for (int k = 0; k < kKeys; ++k)
                Engine::PlayerPrefs::SetInt("k" + std::to_string(k), round);
            Engine::PlayerPrefs::SetString("marker", "round " + std::to_string(round));
        }
    }
    // Gives the child time for some rounds. The checks hold even if it wrote nothing, since all
    // keys are then 0 and the marker is "old".
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Death by signal shows that the child was still writing and had not ended by itself.
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto profile = Engine::Device::Profile();
    // The parent could otherwise answer from values it held before the fork instead of what the
    // child left on disk.
    Engine::Runtime::ResetForTests();
    Engine::Device::SetProfile(profile);
    // Keys are written in order, so values never increase along the keys and differ by at most 1.
    int first = Engine::PlayerPrefs::GetInt("k0", -1);
    EXPECT_GE(first, 0);
    for (int k = 0; k < kKeys; ++k) {
        const int v = Engine::PlayerPrefs::GetInt("k" + std::to_string(k), -1);
        // If the kill comes in round 7 after k19, then k0 to k19 hold 7 and the rest hold 6, with
        // first = 7. If it comes between two rounds, all keys are equal.
        EXPECT_TRUE(v == first || v == first - 1) << "key " << k << " = " << v << ", k0 = " << first;
    }
    const std::string marker = Engine::PlayerPrefs::GetString("marker");
    EXPECT_TRUE(marker == "old" || marker.rfind("round ", 0) == 0) << marker;
}

TEST_F(PlatformTest, InputEventsLastOneFrame) {
    Engine::Input::SimulateKeyDown(Engine::KeyCode::Space);
    Engine::Input::SimulatePointerMove({10, 20});
    Engine::Input::SimulateMouseButtonDown(0);
    // Simulated events become visible with the next frame, so each group of them is followed by a
    // step.
    StepFrames(1);
    EXPECT_TRUE(Engine::Input::GetKeyDown(Engine::KeyCode::Space));
    EXPECT_TRUE(Engine::Input::GetKey(Engine::KeyCode::Space));
    EXPECT_TRUE(Engine::Input::GetMouseButtonDown(0));
    EXPECT_EQ(Engine::Input::mousePosition(), Engine::Vector3(10, 20, 0));
    StepFrames(1);
    EXPECT_FALSE(Engine::Input::GetKeyDown(Engine::KeyCode::Space));
    // GetKeyDown is true for one frame only, while GetKey stays true until the key is released.
    EXPECT_TRUE(Engine::Input::GetKey(Engine::KeyCode::Space));
    Engine::Input::SimulateKeyUp(Engine::KeyCode::Space);
    StepFrames(1);
    EXPECT_TRUE(Engine::Input::GetKeyUp(Engine::KeyCode::Space));
    EXPECT_FALSE(Engine::Input::GetKey(Engine::KeyCode::Space));
}

TEST_F(PlatformTest, DeviceProfileDrivesFacts) {
    // A copy of the current profile, so the fields not set below keep their values when the whole
    // profile is installed.
    Engine::DeviceProfile p = Engine::Device::Profile();
    p.deviceModel = "OPPO PBAM00";
    p.screenWidth = 2400;
    p.screenHeight = 1080;
    p.safeArea = Engine::Rect{80, 0, 2320, 1080};
    p.processorCount = 4;
    Engine::Device::SetProfile(p);
    EXPECT_EQ(Engine::SystemInfo::deviceModel(), "OPPO PBAM00");
    EXPECT_EQ(Engine::Screen::width(), 2400);
    EXPECT_EQ(Engine::Screen::safeArea().x, 80);
    EXPECT_EQ(Engine::SystemInfo::processorCount(), 4);
    EXPECT_EQ((Engine::Rect{0, 0, 2400, 1080}.ToString()), "(x:0.00, y:0.00, width:2400.00, height:1080.00)");
    Engine::Application::SetInternetReachability(Engine::NetworkReachability::NotReachable);
    EXPECT_EQ(Engine::Application::internetReachability(), Engine::NetworkReachability::NotReachable);
    EXPECT_TRUE(Engine::Application::OpenURL("https://example.invalid/a b"));
    // The fixture records the address exactly as passed, with the space not escaped.
    EXPECT_EQ(OpenedUrls().back(), "https://example.invalid/a b");
}

TEST_F(PlatformTest, ScreenshotTextureRoundTripsThroughPng) {
    // Shrinks the screen to 4 by 2 so that the 8 pixels below fill it exactly.
    Engine::Device::SetProfile([] {
        auto p = Engine::Device::Profile();
        p.screenWidth = 4;
        p.screenHeight = 2;
        return p;
    }());
    std::vector<Engine::Color32> pixels(8, Engine::Color32{255, 0, 0, 255});
    pixels[0] = {0, 0, 255, 255};  // lower left
    Engine::Screen::SetFrameBuffer(pixels);
    // RGB565 has fewer bits per channel and no alpha. The test colors use only 0 and 255, the ends
    // of each channel's range, and full alpha, so they can be compared exactly after the
    // conversion.
    Engine::Texture2D tex(4, 2, Engine::TextureFormat::RGB565);
    tex.ReadPixels({0, 0, 4, 2}, 0, 0);
    auto png = tex.EncodeToPNG();
    ASSERT_FALSE(png.empty());
    auto decoded = Engine::Texture2D::Decode(png);
    ASSERT_NE(decoded, nullptr);
    // Pixel (0, 0) is the lower left in the buffer and in the decoded texture alike. A flip of the
    // rows on the way through PNG would move the blue pixel to (0, 1).
    EXPECT_EQ(decoded->GetPixel(0, 0), (Engine::Color32{0, 0, 255, 255}));
    EXPECT_EQ(decoded->GetPixel(3, 1), (Engine::Color32{255, 0, 0, 255}));
    std::string error;
    const std::uint8_t junk[] = {1, 2, 3};
    EXPECT_EQ(Engine::Texture2D::Decode(junk, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST_F(PlatformTest, ResourceNamesCannotLeaveTheFolder) {
    // The cases are a climb at the start, an absolute path, a climb from inside a folder, and a
    // backslash.
    for (const char* bad : {"../etc/passwd", "/etc/passwd", "a/../../b", "a\\b"})
        EXPECT_FALSE(Engine::IsSafeRelativePath(bad)) << bad;
    // The explicit length keeps the zero byte and the "b" in the view. Without it the view would
    // end after "a" and look like a good name.
    EXPECT_FALSE(Engine::IsSafeRelativePath(std::string_view("a\0b", 3)));
    EXPECT_TRUE(Engine::IsSafeRelativePath("Scenes/Main"));
    EXPECT_EQ(Engine::Resources::LoadTextAsset("../CMakeLists"), nullptr);
    EXPECT_TRUE(Log().Contains("leaves the resource folder"));
}

TEST_F(PlatformTest, ConsoleRendersColorMarkup) {
    EXPECT_EQ(Engine::RenderColorMarkup("<color=#FF0000FF>x</color>,y", false), "x,y");
    // The hex pairs FF, 00, 00 become 255;0;0 and the alpha pair is dropped. The closing tag
    // becomes the reset code.
    EXPECT_EQ(Engine::RenderColorMarkup("<color=#FF0000FF>x</color>", true), "\x1b[38;2;255;0;0mx\x1b[0m");
    // A tag whose color cannot be parsed stays in the text as it is.
    EXPECT_EQ(Engine::RenderColorMarkup("<color=#ZZ>x", false), "<color=#ZZ>x");
}

TEST_F(PlatformTest, LogEventsReachMainAndAnyThreadListeners) {
    std::vector<std::string> main, any;
    std::mutex m;
    Engine::LogEvents::AddMainThreadListener(
        [&](const std::string& c, const std::string&, Engine::LogType) { main.push_back(c); });
    Engine::LogEvents::AddThreadedListener([&](const std::string& c, const std::string&, Engine::LogType) {
        std::lock_guard lock(m);
        any.push_back(c);
    });
    Engine::Debug::Log("on main");
    // The join makes sure the worker's message has been delivered, and that nobody else touches
    // the vectors when they are compared.
    std::thread([] { Engine::Debug::Log("on worker"); }).join();
    EXPECT_EQ(main, (std::vector<std::string>{"on main"}));
    EXPECT_EQ(any, (std::vector<std::string>{"on main", "on worker"}));
    std::string unhandled;
    Engine::LogEvents::AddUnhandledExceptionListener([&](const std::string& t) { unhandled = t; });
    // An exception that leaves a thread's function ends the process, so the wrapper has to catch
    // it inside the thread and pass it to the listener.
    std::thread([] {
        Engine::RunReportingUnhandled([] { throw std::runtime_error("worker failed"); });
    }).join();
    EXPECT_NE(unhandled.find("worker failed"), std::string::npos);
}

// Redirects one standard stream into a file while it lives.
class StreamCapture {
public:
    StreamCapture(int fd, const std::filesystem::path& file) : m_fd(fd), m_file(file) {
        // Text still buffered from before belongs to the old target. Unflushed, it would end up in
        // the file.
        std::fflush(nullptr);
        // A second descriptor for the original stream, which Finish needs to put it back.
        m_saved = ::dup(fd);
        const int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(target, fd);
        ::close(target);
    }
    // Puts the stream back and returns what was written meanwhile. The redirection lasts until
    // this call, and it is made once per capture because it closes the saved descriptor.
    std::string Finish() {
        // Pushes buffered output into the file before the descriptor is switched back.
        std::fflush(nullptr);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        std::ifstream in(m_file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    int m_fd;
    std::filesystem::path m_file;
    int m_saved = -1;
};

TEST_F(PlatformTest, ConsoleWritesWarningsAndErrorsToStderrAndTheRestToStdout) {
    Engine::LogEvents::SetConsoleOutput(true);
    StreamCapture out(STDOUT_FILENO, DataDir() / "stdout.txt");
    StreamCapture err(STDERR_FILENO, DataDir() / "stderr.txt");
    Engine::Debug::Log("plain line");
    Engine::Debug::LogWarning("a warning");
    Engine::Debug::LogError("an error");
    Engine::Debug::LogAssertion("an assert");
    Engine::Debug::LogException(std::runtime_error("a failure"));
    Engine::Debug::Log("<color=#FF0000FF>red</color> text");
    // Both streams are restored before the first check, so that a failure message reaches the real
    // console.
    const std::string errText = err.Finish();
    const std::string outText = out.Finish();
    Engine::LogEvents::SetConsoleOutput(false);
    EXPECT_EQ(outText, "plain line\nred text\n");
    // Warnings, errors, assertions and exceptions share stderr in the order they were logged. An
    // exception is printed with its type name in front.
    EXPECT_EQ(errText, "a warning\nan error\nan assert\nstd::runtime_error: a failure\n");
}

struct Counter {
    int value = 0;
};
// Lives for the whole process, but its Counter is made anew after a reset. The test reads 0 where
// a plain global would still hold 5.
Engine::ServiceState<Counter> s_counter;

TEST_F(PlatformTest, ResetForTestsRecreatesServiceState) {
    s_counter.Get().value = 5;
    Engine::Runtime::ResetForTests();
    EXPECT_EQ(s_counter.Get().value, 0);
}

}  // namespace
