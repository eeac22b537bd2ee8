// The client in a real SDL2 window on a virtual X display (Xvfb, started here on a free display
// number and stopped after): the window opens, the game reaches its lobby, the X server's own
// picture of the screen shows the frame, and the lobby's screenshot shows the lobby.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "ToolProcess.h"
#include "engine/Texture2D.h"

namespace {

namespace fs = std::filesystem;

std::shared_ptr<Engine::Texture2D> ReadPng(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    return Engine::Texture2D::Decode(bytes);
}

// Pixels within 12 of a colour in every channel (a flat fill of the UI, scaled without smoothing).
int CountNear(const Engine::Texture2D& t, Engine::Color32 colour) {
    int count = 0;
    for (const auto& c : t.pixels())
        if (std::abs(c.r - colour.r) <= 12 && std::abs(c.g - colour.g) <= 12 &&
            std::abs(c.b - colour.b) <= 12)
            ++count;
    return count;
}

int CountColours(const Engine::Texture2D& t) {
    std::vector<std::uint32_t> seen;
    for (const auto& c : t.pixels()) {
        const std::uint32_t v = (c.r << 16) | (c.g << 8) | c.b;
        if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
        if (seen.size() > 8) break;
    }
    return static_cast<int>(seen.size());
}

// The display number Xvfb writes once it accepts connections (-displayfd): a line of digits.
bool IsDisplayNumber(const std::string& line) {
    return !line.empty() &&
           std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class ScopedDisplay {
public:
    explicit ScopedDisplay(const std::string& display) {
        const char* old = std::getenv("DISPLAY");
        if (old) m_old = old;
        m_had = old != nullptr;
        ::setenv("DISPLAY", display.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
    }
    ~ScopedDisplay() {
        if (m_had)
            ::setenv("DISPLAY", m_old.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }

private:
    std::string m_old;
    bool m_had = false;
};

TEST(ClientWindow, OpensARealWindowAndShowsTheLobby) {
    if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/import"))
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is not installed";
    // Xvfb picks a free display itself, so parallel runs never share one.
    ToolTest::ToolProcess xvfb("/usr/bin/Xvfb",
                               {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    const std::optional<std::string> number = xvfb.WaitForLine(IsDisplayNumber, std::chrono::seconds(20));
    ASSERT_TRUE(number) << "Xvfb did not start";
    const std::string display = ":" + *number;

    const fs::path work = fs::path(testing::TempDir()) / ("qov-client-window-" + std::to_string(::getpid()));
    fs::remove_all(work);
    const ScopedDisplay scoped(display);
    ToolTest::ToolProcess client(
        QOV_TOOL_CLIENT, {"--yes", "--size", "640x360", "--screenshot", (work / "shots").string(), "--data",
                          (work / "data").string(), "--seconds", "100"});
    ASSERT_TRUE(client.WaitForLine("LobbyPanel/Line1", std::chrono::seconds(90)))
        << "the game did not reach its lobby";

    const auto found = ToolTest::Run("/usr/bin/xdotool", {"search", "--name", "QOV card battle"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_FALSE(found.out.empty()) << "no window titled \"QOV card battle\"";
    const auto grab = ToolTest::Run("/usr/bin/import", {"-window", "root", (work / "root.png").string()});
    ASSERT_EQ(grab.status, 0) << grab.err;
    const auto root = ReadPng(work / "root.png");
    ASSERT_TRUE(root);
    EXPECT_GT(CountColours(*root), 1) << "the X screen shows nothing but its background";

    for (int i = 0; i < 1200 && client.Running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the game quits by itself
    EXPECT_FALSE(client.Running());
    bool lobby = false;
    for (const auto& entry : fs::directory_iterator(work / "shots")) {
        if (entry.path().filename().string().find("-LobbyPanel.png") == std::string::npos) continue;
        const auto shot = ReadPng(entry.path());
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->width(), 640);
        EXPECT_EQ(shot->height(), 360);
        EXPECT_GT(CountColours(*shot), 1);
        // The lobby's own picture, not a start-up view left over it: the left part of its first
        // button (the UI atlas's blue, window pixels from the top left) and its dark blue
        // background in a corner.
        const auto at = [&shot](int x, int fromTop) {
            return shot->GetPixel(x, shot->height() - 1 - fromTop);
        };
        const Engine::Color32 button = at(75, 280), corner = at(5, 355);
        EXPECT_TRUE(button.b > 80 && button.b > button.r + 40)
            << "the lobby's first button is not drawn: " << int(button.r) << "," << int(button.g) << ","
            << int(button.b);
        EXPECT_TRUE(corner.b >= 15 && corner.b < button.b)
            << "the lobby's background is not drawn: " << int(corner.r) << "," << int(corner.g) << ","
            << int(corner.b);
        lobby = true;
    }
    EXPECT_TRUE(lobby) << "no lobby screenshot in " << (work / "shots");

    // The start-up's own screens: the download box (Startup's built-in box, its frame's colour)
    // is drawn before --yes answers it, and the loading view's bar (its fill's colour, full at the
    // end) is drawn over the start-up animation's opaque background.
    bool box = false, bar = false;
    const int tenth = 640 * 360 / 10;
    for (const auto& entry : fs::directory_iterator(work / "shots")) {
        const std::string name = entry.path().filename().string();
        const auto shot = ReadPng(entry.path());
        ASSERT_TRUE(shot) << name;
        if (name.find("-HotUpdateMsgBoxPanel.png") != std::string::npos)
            box = CountNear(*shot, {28, 38, 69, 255}) > tenth / 2;
        if (name.find("Panel.png") == std::string::npos ||
            name.find("-HotUpdateMsgBoxPanel") != std::string::npos)
            bar = bar || CountNear(*shot, {77, 191, 255, 255}) > 640 * 360 / 200;
    }
    EXPECT_TRUE(box) << "no screenshot shows the download box";
    EXPECT_TRUE(bar) << "no start-up screenshot shows the loading view's progress bar";
    fs::remove_all(work);
}

}  // namespace
