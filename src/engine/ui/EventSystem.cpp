/*
 * Turns mouse state into pointer notifications for UI objects. Each Process call raycasts under
 * the pointer, then handles press, release, hover and drag in that order. One shared
 * PointerEventData carries the press and drag targets from call to call, and handlers receive that
 * same object, so what they see depends on when its fields are set. RaycastAll orders hits topmost
 * first, and Process works from the first one.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/RectTransform.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransformUtility.h"

namespace Engine {
namespace {

// Pointer state that must survive between Process calls. Objects are held through Ref and looked
// up again at each use, since one may be gone by then.
struct EventSystemState {
    bool enabled = true;
    int dragThreshold = 10;
    PointerEventData data;
    bool pressed = false;
    bool hasLastPosition = false;
    Vector2 lastPosition;
    std::vector<Ref<GameObject>> hovered;  // hit object first, then its ancestors
};
ServiceState<EventSystemState> s_state;

struct Candidate {
    RaycastResult result;
    bool overlay = false;
};

// Walks depth first, parent before children. depth is shared by reference so that numbering runs
// on across siblings and separate roots.
void CollectHits(GameObject* go, Vector2 screen, int& depth, std::vector<Candidate>& hits) {
    if (!go->activeInHierarchy()) return;
    for (Graphic* graphic : go->GetComponents<Graphic>()) {
        // The number is taken before the filters, so skipped graphics use one up too; a later
        // graphic gets a higher number and counts as being on top.
        const int index = depth++;
        if (!graphic->enabled() || !graphic->raycastTarget) continue;
        Canvas* canvas = graphic->canvas();
        if (!canvas) continue;
        auto* raycaster = go->GetComponentInParent<GraphicRaycaster>();
        if (!raycaster || !raycaster->enabled()) continue;
        Camera* camera = canvas->eventCamera();
        if (!RectTransformUtility::RectangleContainsScreenPoint(graphic->rectTransform(), screen, camera))
            continue;
        Candidate c;
        c.result = {go, graphic, canvas->sortingCanvas()->sortingOrder, index};
        c.overlay = canvas->rootCanvas()->renderMode == RenderMode::ScreenSpaceOverlay;
        hits.push_back(c);
    }
    Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i)
        CollectHits(t->GetChild(i)->gameObject(), screen, depth, hits);
}

// A null object gives an empty chain, which makes UpdateHover send an exit to everything still
// hovered.
std::vector<Ref<GameObject>> ChainOf(GameObject* go) {
    std::vector<Ref<GameObject>> chain;
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
        chain.emplace_back(t->gameObject());
    return chain;
}

bool Contains(const std::vector<Ref<GameObject>>& chain, GameObject* go) {
    return std::any_of(chain.begin(), chain.end(), [go](const Ref<GameObject>& r) { return r.Get() == go; });
}

// Notifies only the difference between the old and new chains: moving between two children of one
// panel sends the panel neither exit nor enter. Exits go out before enters, each starting from the
// deepest object.
void UpdateHover(EventSystemState& state, GameObject* hit) {
    auto newChain = ChainOf(hit);
    PointerEventData& data = state.data;
    for (const auto& ref : state.hovered) {
        GameObject* go = ref.Get();
        if (!go || Contains(newChain, go)) continue;
        EventSystem::Execute<IPointerExitHandler>(go, [&](IPointerExitHandler& h) { h.OnPointerExit(data); });
    }
    for (const auto& ref : newChain) {
        GameObject* go = ref.Get();
        if (!go || Contains(state.hovered, go)) continue;
        // Set after the exits, so exit handlers still see the previous pointerEnter.
        data.pointerEnter = hit;
        EventSystem::Execute<IPointerEnterHandler>(go,
                                                   [&](IPointerEnterHandler& h) { h.OnPointerEnter(data); });
    }
    state.hovered = std::move(newChain);
    data.pointerEnter = hit;
}

}  // namespace

bool EventSystem::enabled() {
    return s_state.Get().enabled;
}
void EventSystem::SetEnabled(bool value) {
    s_state.Get().enabled = value;
}
int EventSystem::pixelDragThreshold() {
    return s_state.Get().dragThreshold;
}
void EventSystem::SetPixelDragThreshold(int pixels) {
    // Negative values become 0, with which a drag begins on the press itself, without any
    // movement.
    s_state.Get().dragThreshold = std::max(0, pixels);
}
const PointerEventData& EventSystem::pointerEventData() {
    return s_state.Get().data;
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screen) {
    std::vector<Candidate> hits;
    int depth = 0;
    for (GameObject* go : Detail::AllGameObjects())
        if (!go->transform()->parent()) CollectHits(go, screen, depth, hits);
    std::stable_sort(hits.begin(), hits.end(), [](const Candidate& a, const Candidate& b) {
        // Overlay canvases win regardless of sortingOrder: an overlay at order 0 is hit before a
        // camera canvas at order 5. Within a group the higher order wins, then the later graphic
        // in the hierarchy.
        if (a.overlay != b.overlay) return a.overlay;
        if (a.result.sortingOrder != b.result.sortingOrder)
            return a.result.sortingOrder > b.result.sortingOrder;
        return a.result.depth > b.result.depth;
    });
    std::vector<RaycastResult> results;
    results.reserve(hits.size());
    for (const auto& c : hits)
        results.push_back(c.result);
    return results;
}

bool EventSystem::IsPointerOverGameObject() {
    return !RaycastAll(Input::mousePosition().xy()).empty();
}

void EventSystem::Process() {
    EventSystemState& state = s_state.Get();
    if (!state.enabled) return;
    PointerEventData& data = state.data;
    const Vector2 position = Input::mousePosition().xy();
    // The first call has no earlier position, so it reports no movement instead of a jump from the
    // origin.
    data.delta = state.hasLastPosition ? position - state.lastPosition : Vector2{};
    state.lastPosition = position;
    state.hasLastPosition = true;
    data.position = position;
    data.button = 0;
    const auto hits = RaycastAll(position);
    GameObject* hit = hits.empty() ? nullptr : hits.front().gameObject;
    data.pointerCurrentRaycast = hit;

    if (Input::GetMouseButtonDown(0)) {
        data.pressPosition = position;
        data.eligibleForClick = true;
        data.dragging = false;
        data.delta = {};
        GameObject* pressTarget = GetEventHandler<IPointerDownHandler>(hit);
        Execute<IPointerDownHandler>(pressTarget, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
        // Without a pointer-down handler the click handler is remembered as pressed, so a control
        // that handles only clicks, like Button, can still match on release.
        if (!pressTarget) pressTarget = GetEventHandler<IPointerClickHandler>(hit);
        data.pointerPress = pressTarget;
        data.pointerDrag = GetEventHandler<IDragHandler>(hit);
        state.pressed = true;
    }

    // A release counts only when Process handled the press, so one pressed while the system was
    // disabled is ignored.
    if (Input::GetMouseButtonUp(0) && state.pressed) {
        GameObject* pressed = data.pointerPress.Get();
        Execute<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
        GameObject* clickTarget = GetEventHandler<IPointerClickHandler>(hit);
        // The release must resolve to the object that was pressed; a drag taken over by another
        // object has already cleared both conditions.
        if (pressed && pressed == clickTarget && data.eligibleForClick) {
            const double now = Time::unscaledTime();
            // A click 0.2 seconds after the previous one raises the count; one 0.4 seconds after
            // it starts again at 1.
            data.clickCount = now - data.clickTime < 0.3 ? data.clickCount + 1 : 1;
            data.clickTime = now;
            Execute<IPointerClickHandler>(pressed, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
        }
        // Drop goes out before end-drag, while dragging and pointerDrag are still set for the drop
        // handler to read.
        if (data.dragging) {
            GameObject* dropTarget = GetEventHandler<IDropHandler>(hit);
            Execute<IDropHandler>(dropTarget, [&](IDropHandler& h) { h.OnDrop(data); });
            Execute<IEndDragHandler>(data.pointerDrag.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(data); });
        }
        // Cleared only after the notifications that read these fields. Resetting pressed also
        // keeps the drag step below from running on the release frame.
        data.pointerPress = nullptr;
        data.pointerDrag = nullptr;
        data.dragging = false;
        data.eligibleForClick = false;
        state.pressed = false;
    }

    UpdateHover(state, hit);

    if (state.pressed && data.pointerDrag) {
        GameObject* dragged = data.pointerDrag.Get();
        // Distance is measured from the press point, not from the last frame: with threshold 10,
        // an offset of (6, 8) has length 10 and starts the drag.
        if (!data.dragging &&
            (position - data.pressPosition).magnitude() >= static_cast<float>(state.dragThreshold)) {
            Execute<IBeginDragHandler>(dragged, [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
            data.dragging = true;
            // When the drag belongs to another object, such as a scrolling parent of a button, the
            // pressed object gets its pointer-up now and the later release cannot click it. If
            // both are the same object, it stays eligible for a click.
            if (data.pointerPress.Get() != dragged) {
                Execute<IPointerUpHandler>(data.pointerPress.Get(),
                                           [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
                data.eligibleForClick = false;
                data.pointerPress = nullptr;
            }
        }
        // A pointer at rest sends no drag notification, and neither does the press frame, where
        // delta was zeroed.
        if (data.dragging && (data.delta.x != 0 || data.delta.y != 0))
            Execute<IDragHandler>(dragged, [&](IDragHandler& h) { h.OnDrag(data); });
    }
}

}  // namespace Engine
