#pragma once
// UiDrawer: the scene walk that turns cameras, canvases, UI graphics, masks and presenters
// into one frame's DrawList (what to draw, in which order), without a GL call.
//
// Order: cameras by depth (then creation order), each clearing as its clearFlags say and
// drawing the camera and world-space canvases it shows and the renderers its culling mask
// takes, sorted by sorting layer, then sorting order, then creation order; then every
// screen-space overlay canvas on top, by sorting layer and order. A nested canvas with
// overrideSorting sorts on its own; other nested canvases draw in place. Inside a canvas:
// depth-first in hierarchy order, each object's graphics in component order. Last, the
// immediate-mode GUI's labels (GUI::Labels) through the text provider.
//
// Bad values (NaN in a transform, a negative size, a sprite rect outside its texture, a
// border larger than the rectangle) are clamped or skipped and logged once per object.
// Main thread only (the render stage).
#include <string>
#include <vector>

#include "engine/render/DrawList.h"

namespace Engine::Render {

class UiDrawer {
public:
    // The scene as it stands, for a frame of width × height pixels (the screen's size).
    static void BuildFrame(DrawList& out, int width, int height);
    // Sorting layers, lowest first ("Default" when never set); unknown names sort as "Default".
    static void SetSortingLayers(std::vector<std::string> names);
    static int SortingLayerIndex(const std::string& name);
};

}  // namespace Engine::Render
