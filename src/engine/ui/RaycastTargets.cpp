/*
 * Flattens the UI hierarchy into a front-to-back list of hit rectangles, then answers point
 * queries by scanning that list. Build starts Collect at each root; reachability, clip and canvas
 * order are handed down per call, so what one subtree changes does not reach its siblings, while a
 * single Walk gathers candidates for the whole pass. The sorted candidates are split into two
 * parallel arrays for Raycast. The results hold raw object pointers taken during Build, so Build
 * must run again before a Raycast once those objects have gone.
 */
#include "engine/ui/RaycastTargets.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/SortingLayer.h"

namespace Engine {
namespace {

struct Candidate {
    Rect rect;
    RaycastResult result;
    bool overlay = false;
};

struct Walk {
    // Runs on across all roots, so no two graphics of one Build share a number.
    int depth = 0;
    std::vector<Candidate> found;
    std::vector<Graphic*> graphics;  // scratch for one object at a time
    std::vector<Mask*> masks;
};

// What orders the graphics of one canvas, looked up once per canvas.
struct CanvasOrder {
    Canvas* canvas = nullptr;
    Camera* camera = nullptr;
    int sortingLayer = 0;
    int sortingOrder = 0;
    bool overlay = false;
};

// Layer and order come from the canvas that decides sorting, the overlay flag from the root
// canvas, and the camera from the given canvas itself.
CanvasOrder OrderOf(Canvas* canvas) {
    const Canvas* sorting = canvas->sortingCanvas();
    return {canvas, canvas->eventCamera(), SortingLayer::GetLayerValueFromName(sorting->sortingLayerName),
            sorting->sortingOrder, canvas->rootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay};
}

bool Intersect(const Rect& a, const Rect& b, Rect& out) {
    const float x0 = std::max(a.xMin(), b.xMin());
    const float y0 = std::max(a.yMin(), b.yMin());
    const float x1 = std::min(a.xMax(), b.xMax());
    const float y1 = std::min(a.yMax(), b.yMax());
    if (x1 < x0 || y1 < y0) return false;
    out = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

// clip: the screen rectangle every mask above allows (none: no mask above); canvas: the nearest
// canvas at or above (found on the way down instead of once per graphic).
void Collect(GameObject* go, bool reachable, const Rect* clip, CanvasOrder order, Walk& walk) {
    if (!go->activeInHierarchy()) return;
    // One pass over the components, one cast for most of them (graphics are the common case).
    Transform* t = go->transform();
    // The recursive calls clear and refill these same lists, so both must be used up before the
    // children are visited.
    walk.graphics.clear();
    walk.masks.clear();
    for (const auto& component : go->components()) {
        Component* c = component.get();
        if (c == t || c->IsDestroyed()) continue;
        if (auto* graphic = dynamic_cast<Graphic*>(c)) {
            walk.graphics.push_back(graphic);
        } else if (auto* mask = dynamic_cast<Mask*>(c)) {
            walk.masks.push_back(mask);
        } else if (auto* canvas = dynamic_cast<Canvas*>(c)) {
            if (!order.canvas || order.canvas->gameObject() != go) order = OrderOf(canvas);  // the first one
        } else if (auto* raycaster = dynamic_cast<GraphicRaycaster*>(c)) {
            reachable = raycaster->enabled();  // the nearest decides
        }
    }
    Rect clipped;
    // Masks wait for the component pass to end because order.camera may come from a canvas on this
    // same object. They clip the object's own graphics as well as its children.
    for (Mask* mask : walk.masks) {
        if (!mask->MaskEnabled()) continue;
        const Rect bounds = RectTransformUtility::ScreenRect(mask->rectTransform(), order.camera);
        if (clip && !Intersect(*clip, bounds, clipped)) return;  // nothing below can be hit
        if (!clip) clipped = bounds;
        clip = &clipped;
    }
    for (Graphic* graphic : walk.graphics) {
        // Counted before the checks, so skipped graphics take a number too; only the relative
        // order matters.
        const int index = walk.depth++;
        if (!reachable || !graphic->enabled() || !graphic->raycastTarget) continue;
        RectTransform* rect = graphic->rectTransform();
        if (!order.canvas || !rect) continue;
        Candidate c;
        c.rect = RectTransformUtility::ScreenRect(rect, order.camera);
        if (clip && !Intersect(*clip, c.rect, c.rect)) continue;
        c.result = {go, graphic, order.sortingLayer, order.sortingOrder, index};
        c.overlay = order.overlay;
        walk.found.push_back(c);
    }
    for (int i = 0; i < t->childCount(); ++i)
        Collect(t->GetChild(i)->gameObject(), reachable, clip, order, walk);
}

}  // namespace

void RaycastTargets::Build() {
    Walk walk;
    // Roots start unreachable, so nothing is collected until a raycaster is met on the way down.
    for (GameObject* go : Detail::AllGameObjects())
        if (!go->transform()->parent()) Collect(go, false, nullptr, CanvasOrder{}, walk);
    auto& found = walk.found;
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.overlay != b.overlay) return a.overlay;
        if (a.result.sortingLayer != b.result.sortingLayer)
            return a.result.sortingLayer > b.result.sortingLayer;
        if (a.result.sortingOrder != b.result.sortingOrder)
            return a.result.sortingOrder > b.result.sortingOrder;
        return a.result.depth > b.result.depth;
    });
    m_rects.clear();
    m_results.clear();
    m_rects.reserve(found.size());
    m_results.reserve(found.size());
    // Both arrays are filled in the same order: index i in one belongs to index i in the other.
    for (const Candidate& c : found) {
        m_rects.push_back(c.rect);
        m_results.push_back(c.result);
    }
}

void RaycastTargets::Raycast(Vector2 screen, std::vector<RaycastResult>& hits) const {
    const std::size_t count = m_rects.size();
    const Rect* rects = m_rects.data();
    for (std::size_t i = 0; i < count; ++i) {
        const Rect& r = rects[i];
        if (screen.x >= r.x && screen.x <= r.x + r.width && screen.y >= r.y && screen.y <= r.y + r.height)
            hits.push_back(m_results[i]);
    }
}

}  // namespace Engine
