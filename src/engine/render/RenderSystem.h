#pragma once
// RenderSystem: the engine's renderer service, drawing every frame into a window or off screen.
//
//   std::string error;
//   if (!Engine::Render::RenderSystem::Open({.surface = SurfaceKind::Offscreen, .width = 1280,
//                                            .height = 720}, &error)) { /* headless */ }
//   Engine::Runtime::Step(dt);                            // the Render stage draws the frame
//   auto pixels = Engine::Screen::FrameBuffer();          // the frame just drawn, read back
//   Engine::Render::RenderSystem::Close();
//
// Open makes the surface (EglSurface: Mesa's surfaceless EGL; SdlWindowSurface: an SDL2
// window with a GL ES 3.0 context), sets the screen to the frame's size, and joins the frame:
// the window's event pump at the Time stage, the drawing at the Render stage (after GUI,
// before end-of-frame waits, so ScreenCapture and Texture2D.ReadPixels read the finished
// frame). A context that cannot be made is one clear error (Open returns false, nothing stays
// open, the engine runs headless). Close releases every GL object and the context; it also runs
// at Runtime::ResetForTests. Main thread only; no GL call happens outside this folder.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace Engine::Render {

enum class SurfaceKind { Offscreen = 0, Window = 1 };

struct RenderOptions {
    SurfaceKind surface = SurfaceKind::Offscreen;
    int width = 1280;
    int height = 720;
    std::string title = "QOV";
};

// What the last frame cost and held.
struct FrameStats {
    std::size_t drawCalls = 0;
    std::size_t vertices = 0;
    std::size_t textures = 0;      // GL textures alive
    double buildMilliseconds = 0;  // scene walk (CPU)
    double drawMilliseconds = 0;   // GL submission (CPU)
    double frameMilliseconds = 0;  // both
    int frames = 0;                // frames drawn since Open
};

class RenderSystem {
public:
    static bool Open(const RenderOptions& options, std::string* error);
    static void Close();
    static bool IsOpen();
    // "window", "offscreen" or "none".
    static const char* SurfaceName();
    // Draws the scene now (the Render stage calls it once per frame).
    static void RenderFrame();
    // The last frame, bottom row first (empty when closed).
    static std::vector<Color32> ReadFrame();
    static FrameStats Stats();
};

}  // namespace Engine::Render
