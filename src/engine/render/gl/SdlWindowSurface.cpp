// The window: SDL2 video with a GL ES 3.0 context, resizable, vsynced and high-DPI aware.
// The frame drawn into the renderer's frame-buffer object is blitted to the window's own
// frame buffer and swapped in Present.
#include <SDL2/SDL.h>

#include "engine/Application.h"
#include "engine/Screen.h"
#include "engine/render/WindowEvents.h"
#include "engine/render/gl/GlSurface.h"

namespace Engine::Render::Gl {
namespace {

// Open acquires the video subsystem, the window and the context in that order, and the members
// record how far it got, so the destructor can undo a partial start. The other methods rely on
// m_window being set, which CreateSdlWindowSurface ensures by handing out only surfaces that
// opened.
class SdlWindowSurface final : public GlSurface {
public:
    ~SdlWindowSurface() override {
        // Reverse order of Open: the context goes before its window, and video shuts down last.
        if (m_context) SDL_GL_DeleteContext(m_context);
        if (m_window) SDL_DestroyWindow(m_window);
        if (m_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Open(int width, int height, const std::string& title, std::string* error) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error, "SDL video: ");
        m_videoStarted = true;
        // SDL reads these attributes when it creates the window and context, so they must be set
        // before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        m_window =
            SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!m_window) return Fail(error, "SDL window: ");
        m_context = SDL_GL_CreateContext(m_window);
        if (!m_context) return Fail(error, "GL ES 3.0 context for the window: ");
        if (SDL_GL_MakeCurrent(m_window, m_context) != 0) return Fail(error, "SDL_GL_MakeCurrent: ");
        SDL_GL_SetSwapInterval(1);  // vsync; a driver that refuses keeps its own setting
        return true;
    }

    const char* Kind() const override { return "window"; }
    Vector2Int DrawableSize() const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(m_window, &w, &h);
        return {w, h};
    }
    void RequestSize(int width, int height) override { SDL_SetWindowSize(m_window, width, height); }

    void Present(GLuint framebuffer, int width, int height) override {
        const Vector2Int size = DrawableSize();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Copies colour only. When the frame and window sizes differ, the frame is stretched to
        // fill the window, without smoothing.
        glBlitFramebuffer(0, 0, width, height, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // Both targets return to the renderer's frame, so later draws and reads do not hit the
        // window's buffer.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        SDL_GL_SwapWindow(m_window);
    }

    void PumpEvents() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            // Each event is dispatched first, including the close and resize events also handled
            // below.
            DispatchWindowEvent(event);
            if (IsWindowCloseEvent(event)) {
                Application::Quit();
            } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // Asks for pixels, since the event's own size is in window units: at 2x scaling an
                // 800 wide window gives 1600. A zero size is not passed on.
                const Vector2Int size = DrawableSize();
                if (size.x > 0 && size.y > 0) Screen::SetResolution(size.x, size.y, Screen::fullScreen());
            }
        }
    }

private:
    static bool Fail(std::string* error, const char* what) {
        // SDL_GetError is read here, before the destructor makes further SDL calls that could
        // replace the message.
        if (error) *error = std::string(what) + SDL_GetError();
        return false;
    }
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    bool m_videoStarted = false;
};

}  // namespace

std::unique_ptr<GlSurface> CreateSdlWindowSurface(int width, int height, const std::string& title,
                                                  std::string* error) {
    auto surface = std::make_unique<SdlWindowSurface>();
    // On failure the unique_ptr destroys the surface, releasing whatever Open had acquired.
    if (!surface->Open(width, height, title, error)) return nullptr;
    return surface;
}

}  // namespace Engine::Render::Gl
