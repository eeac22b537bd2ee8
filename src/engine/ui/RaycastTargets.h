#pragma once
// RaycastTargets: the pointer-reachable graphics of the UI at one moment, front first, each
// with the screen rectangle that takes hits (its rect transform's screen bounds cut by every
// enabled Mask above it). Building walks the hierarchy once; a raycast is then one rectangle
// test per target, so several pointers (and handlers that raycast again, like EventPermeate)
// share one walk per frame.
//
//   RaycastTargets targets;  targets.Build();          // the event system does this per frame
//   targets.Raycast({160, 160}, hits);                  // every hit, front first
//
// Reachable: active, enabled graphics with raycastTarget, under a canvas with an enabled
// GraphicRaycaster at or above them. Front first: overlay canvases before camera and world
// ones, then the later sorting layer (SortingLayer), then the higher sorting order of the
// sorting canvas (a nested canvas counts only with overrideSorting), then later in the
// hierarchy (depth first, sibling order; roots in creation order). Main thread only.
#include <vector>

#include "engine/Math.h"

namespace Engine {

class GameObject;
class Graphic;

struct RaycastResult {
    GameObject* gameObject = nullptr;
    Graphic* graphic = nullptr;
    int sortingLayer = 0;
    int sortingOrder = 0;
    int depth = 0;  // drawing index, higher draws in front
};

class RaycastTargets {
public:
    void Build();
    // Appends every target whose hit rectangle holds the point (edges included), front first.
    void Raycast(Vector2 screen, std::vector<RaycastResult>& hits) const;
    std::size_t size() const { return m_rects.size(); }

private:
    // Kept apart so the per-event scan reads one packed array of rectangles.
    std::vector<Rect> m_rects;
    std::vector<RaycastResult> m_results;
};

}  // namespace Engine
