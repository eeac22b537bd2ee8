/*
 * Prints the render system's statistics as one card of text rows, along with the screen size. It
 * keeps no state of its own, so each draw shows the values of that moment.
 */
#include "devtoolpages/RendererPage.h"

#include <cstdio>

#include "engine/Screen.h"
#include "engine/render/RenderSystem.h"

namespace QOV::DevTool::Framework {

void RendererPage::Draw() {
    using Engine::Render::RenderSystem;
    // Fetched once, so the counts and times below come from the same set of statistics.
    const auto stats = RenderSystem::Stats();
    CardBegin("Renderer");
    Text(std::string("surface: ") + RenderSystem::SurfaceName()).xid("renderer-surface");
    Text("frame: " + std::to_string(Engine::Screen::width()) + "x" + std::to_string(Engine::Screen::height()))
        .xid("renderer-size");
    Text("draw calls: " + std::to_string(stats.drawCalls)).xid("renderer-draw-calls");
    Text("vertices: " + std::to_string(stats.vertices)).xid("renderer-vertices");
    Text("textures: " + std::to_string(stats.textures)).xid("renderer-textures");
    // A fixed buffer is used because std::to_string cannot limit the times to three decimals.
    char times[160];
    std::snprintf(times, sizeof times, "frame time: %.3f ms (scene walk %.3f ms, GL %.3f ms)",
                  stats.frameMilliseconds, stats.buildMilliseconds, stats.drawMilliseconds);
    Text(times).xid("renderer-frame-time");
    Text("frames drawn: " + std::to_string(stats.frames)).xid("renderer-frames");
    CardEnd();
}

}  // namespace QOV::DevTool::Framework
