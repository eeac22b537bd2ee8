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
    int depth = 0;
    std::vector<Candidate> found;
};

bool Intersect(const Rect& a, const Rect& b, Rect& out) {
    const float x0 = std::max(a.xMin(), b.xMin());
    const float y0 = std::max(a.yMin(), b.yMin());
    const float x1 = std::min(a.xMax(), b.xMax());
    const float y1 = std::min(a.yMax(), b.yMax());
    if (x1 < x0 || y1 < y0) return false;
    out = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

Camera* CameraOf(const GameObject* go) {
    const Canvas* canvas = go->GetComponentInParent<Canvas>();
    return canvas ? canvas->eventCamera() : nullptr;
}

// clip: the screen rectangle every mask above allows (none: no mask above).
void Collect(GameObject* go, bool reachable, const Rect* clip, Walk& walk) {
    if (!go->activeInHierarchy()) return;
    if (auto* raycaster = go->GetComponent<GraphicRaycaster>()) reachable = raycaster->enabled();  // the nearest decides
    Rect clipped;
    for (const auto& component : go->components()) {
        auto* mask = dynamic_cast<Mask*>(component.get());
        if (!mask || mask->IsDestroyed() || !mask->MaskEnabled()) continue;
        const Rect bounds = RectTransformUtility::ScreenRect(mask->rectTransform(), CameraOf(go));
        if (clip && !Intersect(*clip, bounds, clipped)) return;  // nothing below can be hit
        if (!clip) clipped = bounds;
        clip = &clipped;
    }
    for (const auto& component : go->components()) {
        auto* graphic = dynamic_cast<Graphic*>(component.get());
        if (!graphic || graphic->IsDestroyed()) continue;
        const int index = walk.depth++;
        if (!reachable || !graphic->enabled() || !graphic->raycastTarget) continue;
        Canvas* canvas = graphic->canvas();
        RectTransform* rect = graphic->rectTransform();
        if (!canvas || !rect) continue;
        Candidate c;
        c.rect = RectTransformUtility::ScreenRect(rect, canvas->eventCamera());
        if (clip && !Intersect(*clip, c.rect, c.rect)) continue;
        const Canvas* sorting = canvas->sortingCanvas();
        c.result = {go, graphic, SortingLayer::GetLayerValueFromName(sorting->sortingLayerName),
                    sorting->sortingOrder, index};
        c.overlay = canvas->rootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay;
        walk.found.push_back(c);
    }
    Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i)
        Collect(t->GetChild(i)->gameObject(), reachable, clip, walk);
}

}  // namespace

void RaycastTargets::Build() {
    Walk walk;
    for (GameObject* go : Detail::AllGameObjects())
        if (!go->transform()->parent()) Collect(go, false, nullptr, walk);
    auto& found = walk.found;
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.overlay != b.overlay) return a.overlay;
        if (a.result.sortingLayer != b.result.sortingLayer) return a.result.sortingLayer > b.result.sortingLayer;
        if (a.result.sortingOrder != b.result.sortingOrder) return a.result.sortingOrder > b.result.sortingOrder;
        return a.result.depth > b.result.depth;
    });
    m_rects.clear();
    m_results.clear();
    m_rects.reserve(found.size());
    m_results.reserve(found.size());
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
