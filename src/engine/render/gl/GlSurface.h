#pragma once
// GlSurface: where a GL ES 3 context lives and where a finished frame goes. Two kinds:
// EglSurface (off screen, Mesa's surfaceless platform) and SdlWindowSurface (a window). The
// renderer always draws into its own frame-buffer object (FrameTarget) of the surface's
// drawable size; Present hands that frame to the surface (a blit and a buffer swap for a
// window, nothing off screen), so the frame stays readable after it was shown. Main thread.
#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/render/gl/GlApi.h"

namespace Engine::Render::Gl {

class GlSurface {
public:
    virtual ~GlSurface() = default;
    virtual const char* Kind() const = 0;  // "offscreen" or "window"
    // Size of the frame in pixels (a window's drawable size, with high-DPI scaling).
    virtual Vector2Int DrawableSize() const = 0;
    // Asks for a new size; a window changes it through its own resize events instead.
    virtual void RequestSize(int width, int height) = 0;
    // Shows the frame drawn into framebuffer (size as given).
    virtual void Present(GLuint framebuffer, int width, int height) = 0;
    // Once per frame, before input: platform events (window events; nothing off screen).
    virtual void PumpEvents() {}
};

// Opens an off-screen context of the given size; null with a reason when EGL cannot make one.
std::unique_ptr<GlSurface> CreateEglSurface(int width, int height, std::string* error);
// Opens a resizable, vsynced, high-DPI aware window with a GL ES 3.0 context; null with a reason.
std::unique_ptr<GlSurface> CreateSdlWindowSurface(int width, int height, const std::string& title,
                                                  std::string* error);

}  // namespace Engine::Render::Gl
