#pragma once
// RendererPage ("renderer"): the renderer's last frame: surface (window, offscreen or none),
// frame size, draw calls, vertices, GL textures alive, and the CPU time of the scene walk, of
// the GL submission and of both, plus the frames drawn since the renderer opened.
#include "devtoolpages/LivePage.h"

namespace QOV::DevTool::Framework {

class RendererPage : public LivePage {
protected:
    void Draw() override;
};

}  // namespace QOV::DevTool::Framework
