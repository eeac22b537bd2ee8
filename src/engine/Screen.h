#pragma once
// Screen: size, safe area and display settings. Screenshots read FrameBuffer(): the frame the
// renderer drew when one is open (SetFrameReader, read back at most once per frame), else a
// frame buffer of the screen's size kept in memory.
#include <functional>
#include <vector>

#include "engine/Math.h"

namespace Engine {

namespace SleepTimeout {
constexpr int NeverSleep = -1;
constexpr int SystemSetting = -2;
}  // namespace SleepTimeout

class Screen {
public:
    static int width();
    static int height();
    static Rect safeArea();
    static float dpi();
    static bool fullScreen();
    static void SetFullScreen(bool value);
    static void SetResolution(int width, int height, bool fullScreen);
    // The window or display changed size: the screen takes the new size and a device safe area
    // keeps its proportions (its insets scale with the screen). Canvases follow next frame.
    static void OnResized(int width, int height);
    static int sleepTimeout();
    static void SetSleepTimeout(int value);

    // RGBA pixels, bottom row first, width() * height() entries.
    static const std::vector<Color32>& FrameBuffer();
    static void SetFrameBuffer(std::vector<Color32> pixels);
    // The renderer's read-back (empty function: none); it returns width() * height() pixels.
    static void SetFrameReader(std::function<std::vector<Color32>()> reader);
    // A new frame was drawn: the next FrameBuffer() reads it back.
    static void MarkFrameDrawn();
};

}  // namespace Engine
