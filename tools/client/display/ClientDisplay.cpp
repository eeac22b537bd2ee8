/*
 * Chooses a render surface, opens the renderer on it and creates the screenshot writer that
 * depends on it. The constructor tries a window if one is wanted, then off screen, and carries on
 * without a renderer when neither opens. The destructor takes both down in reverse order.
 */
#include "display/ClientDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/ScreenshotWriter.h"
#include "engine/render/RenderSystem.h"

namespace Client {

bool ClientDisplay::WantsWindow(ClientOptions::Display display, const char* x11Display,
                                const char* waylandDisplay) {
    if (display != ClientOptions::Display::Auto) return display == ClientOptions::Display::Window;
    // An empty variable counts as unset, and the null that getenv returns for a missing one is
    // accepted.
    return (x11Display && *x11Display) || (waylandDisplay && *waylandDisplay);
}

ClientDisplay::ClientDisplay(const ClientOptions& options) {
    using Engine::Render::RenderSystem;
    using Engine::Render::SurfaceKind;
    const bool window = WantsWindow(options.display, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    std::string error;
    Engine::Render::RenderOptions render{SurfaceKind::Offscreen, options.width, options.height,
                                         "QOV card battle"};
    if (window) {
        render.surface = SurfaceKind::Window;
        if (!RenderSystem::Open(render, &error)) {
            std::fprintf(stderr, "qov_client: no window (%s); drawing off screen\n", error.c_str());
            render.surface = SurfaceKind::Offscreen;
        }
    }
    // Reached with the renderer closed when no window was wanted or the window failed;
    // render.surface is Offscreen in both cases.
    if (!RenderSystem::IsOpen() && !RenderSystem::Open(render, &error))
        std::fprintf(stderr, "qov_client: nothing is drawn (%s); the terminal shows the game\n",
                     error.c_str());
    if (options.screenshotDir && RenderSystem::IsOpen())
        m_screenshots = std::make_unique<ScreenshotWriter>(*options.screenshotDir);
}

ClientDisplay::~ClientDisplay() {
    // Members are destroyed after this body, so without the reset the writer, with its hook and
    // last picture, would outlive the renderer.
    m_screenshots.reset();
    Engine::Render::RenderSystem::Close();
}

}  // namespace Client
