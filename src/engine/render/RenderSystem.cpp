/*
 * Owns the GL surface and backend and draws the scene through them once a frame. Open creates
 * both, sets the screen size and registers two stage hooks and a frame reader. From then on the
 * Time hook pumps window events, and the Render hook runs RenderFrame, which builds the draw list,
 * draws it into the backend's target and presents the result. All of it shares one state, where a
 * non-null surface means the renderer is open.
 */
#include "engine/render/RenderSystem.h"

#include <chrono>
#include <memory>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Screen.h"
#include "engine/ServiceState.h"
#include "engine/render/DrawList.h"
#include "engine/render/UiDrawer.h"
#include "engine/render/gl/GlBackend.h"
#include "engine/render/gl/GlSurface.h"

namespace Engine::Render {
namespace {

struct RenderState {
    // Declared before the backend because members are destroyed in reverse order: the backend must
    // release its GL objects while the surface's context exists.
    std::unique_ptr<Gl::GlSurface> surface;
    std::unique_ptr<Gl::GlBackend> backend;
    DrawList list;
    FrameStats stats;
    // The ids AddStageHook returned, kept so that Close can remove the hooks; 0 while closed.
    int pumpHook = 0;
    int renderHook = 0;
};
ServiceState<RenderState> s_state;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Open can run many times, and without the flag each run would add one more Close to the reset.
void RegisterResetOnce() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    Runtime::AddResetHook([] { RenderSystem::Close(); });
}

}  // namespace

bool RenderSystem::Open(const RenderOptions& options, std::string* error) {
    RegisterResetOnce();
    // An open renderer is closed even when the new options are then refused.
    Close();
    auto fail = [error](std::string why) {
        Debug::LogError("Renderer: " + why);
        if (error) *error = std::move(why);
        return false;
    };
    if (options.width <= 0 || options.height <= 0 || options.width > 16384 || options.height > 16384)
        return fail("the frame size must be 1..16384 pixels each way");
    std::string why;
    // Held in a local until the backend is ready too, so a failure leaves the shared state
    // untouched and the surface is released on return.
    std::unique_ptr<Gl::GlSurface> surface =
        options.surface == SurfaceKind::Window
            ? Gl::CreateSdlWindowSurface(options.width, options.height, options.title, &why)
            : Gl::CreateEglSurface(options.width, options.height, &why);
    if (!surface) return fail("cannot create the GL ES 3 context: " + why);
    auto backend = std::make_unique<Gl::GlBackend>();
    if (!backend->Init(&why)) {
        backend.reset();
        return fail(why);
    }
    auto& s = s_state.Get();
    s.surface = std::move(surface);
    s.backend = std::move(backend);
    s.stats = {};
    // The surface can differ in size from the request, so the screen takes the drawable size, and
    // an axis reported as zero falls back to the option.
    const Vector2Int size = s.surface->DrawableSize();
    Screen::SetResolution(size.x > 0 ? size.x : options.width, size.y > 0 ? size.y : options.height,
                          Screen::fullScreen());
    // The hook looks the state up at each call and captures nothing, so it holds no pointer that
    // could go stale.
    s.pumpHook = Runtime::AddStageHook(FrameStage::Time, [] {
        auto& st = s_state.Get();
        if (st.surface) st.surface->PumpEvents();
    });
    s.renderHook = Runtime::AddStageHook(FrameStage::Render, [] { RenderFrame(); });
    Screen::SetFrameReader([] { return ReadFrame(); });
    Debug::Log(std::string("Renderer: drawing ") +
               (options.surface == SurfaceKind::Window ? "in a window" : "off screen") + " at " +
               std::to_string(Screen::width()) + "x" + std::to_string(Screen::height()) +
               ", GL: " + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " / " +
               reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return true;
}

void RenderSystem::Close() {
    if (!s_state.Exists()) return;
    auto& s = s_state.Get();
    // A repeated Close ends here, before it could remove hooks by ids that are already 0.
    if (!s.surface) return;
    // Hooks and the frame reader go first, so no stage or screen read reaches the backend while it
    // is taken apart.
    Runtime::RemoveStageHook(s.pumpHook);
    Runtime::RemoveStageHook(s.renderHook);
    s.pumpHook = s.renderHook = 0;
    Screen::SetFrameReader({});
    s.list.Clear();
    s.backend.reset();  // GL objects go while the context is still current
    s.surface.reset();
}

bool RenderSystem::IsOpen() {
    return s_state.Exists() && s_state.Get().surface != nullptr;
}

const char* RenderSystem::SurfaceName() {
    return IsOpen() ? s_state.Get().surface->Kind() : "none";
}

void RenderSystem::RenderFrame() {
    auto& s = s_state.Get();
    if (!s.surface) return;
    const int width = Screen::width(), height = Screen::height();
    const auto start = std::chrono::steady_clock::now();
    UiDrawer::BuildFrame(s.list, width, height);
    const double build = MillisecondsSince(start);
    // The target has to match the current screen size before Draw. On failure the frame is
    // dropped: nothing is presented, the stats keep their previous values and the frame is not
    // marked as drawn.
    if (!s.backend->EnsureTarget(width, height)) {
        Debug::LogError("Renderer: the frame target of " + std::to_string(width) + "x" +
                        std::to_string(height) + " is not complete");
        return;
    }
    s.backend->Draw(s.list);
    s.surface->Present(s.backend->framebuffer(), width, height);
    s.stats.buildMilliseconds = build;
    s.stats.frameMilliseconds = MillisecondsSince(start);
    // The remainder covers the target check, Draw and Present: a frame of 5 ms with a build of 2
    // ms gives 3 ms.
    s.stats.drawMilliseconds = s.stats.frameMilliseconds - build;
    s.stats.drawCalls = s.list.DrawCallCount();
    s.stats.vertices = s.list.vertices().size();
    s.stats.textures = s.backend->TextureCount();
    ++s.stats.frames;
    Screen::MarkFrameDrawn();
}

std::vector<Color32> RenderSystem::ReadFrame() {
    if (!IsOpen()) return {};
    auto& s = s_state.Get();
    auto pixels = s.backend->ReadPixels();
    const size_t size = static_cast<size_t>(Screen::width()) * static_cast<size_t>(Screen::height());
    // The result has exactly one entry per screen pixel: at 4x2, an empty read becomes 8 opaque
    // black pixels, and a longer one is cut to 8.
    pixels.resize(size, Color32{0, 0, 0, 255});  // before the first frame at a new size
    return pixels;
}

// Close does not clear the figures, so they can be read after it; the next successful Open resets
// them.
FrameStats RenderSystem::Stats() {
    return s_state.Exists() ? s_state.Get().stats : FrameStats{};
}

}  // namespace Engine::Render
