/*
 * Keeps a record per pointer between frames and turns the changes in it into handler calls.
 * Process builds the picture of targets, closes the records of vanished pointers, then hands each
 * present pointer to ProcessPointer, which raycasts once and gives that hit to the press, release,
 * hover and drag steps in turn. Handlers run in the middle of these steps and may hide or destroy
 * objects, so objects are remembered through Ref and hits are checked again before use. The static
 * accessors share the same state, so a handler can change the selection or threshold during a
 * pass.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <map>

#include "engine/Input.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"
#include "engine/ui/Graphic.h"

namespace Engine {
namespace {

// What the event system remembers of one pointer between frames.
struct PointerTrack {
    PointerEventData data;
    bool pressed = false;
    // False until the pointer's first frame has run, so that its first delta is zero and not a
    // jump from the origin.
    bool hasLastPosition = false;
    Vector2 lastPosition;
    std::vector<Ref<GameObject>> hovered;  // hit object first, then its ancestors
};

struct EventSystemState {
    bool enabled = true;
    int dragThreshold = 10;
    std::map<int, PointerTrack> pointers;  // by pointer id; the mouse (0) always
    Ref<GameObject> selected;
    RaycastTargets frameTargets;
    bool processing = false;  // frameTargets is this frame's picture
    // Scratch list for ProcessPointer, cleared for each pointer.
    std::vector<RaycastResult> hits;
};
ServiceState<EventSystemState> s_state;

std::vector<Ref<GameObject>> ChainOf(GameObject* go) {
    std::vector<Ref<GameObject>> chain;
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
        chain.emplace_back(t->gameObject());
    return chain;
}

bool Contains(const std::vector<Ref<GameObject>>& chain, GameObject* go) {
    return std::any_of(chain.begin(), chain.end(), [go](const Ref<GameObject>& r) { return r.Get() == go; });
}

// Compares the old and new ancestor chains so that only the objects that differ are told. Moving
// from child A to its sibling B under P sends exit to A and enter to B, while P hears nothing. A
// null hit gives an empty chain, so everything hovered gets its exit.
void UpdateHover(PointerTrack& track, GameObject* hit) {
    auto newChain = ChainOf(hit);
    PointerEventData& data = track.data;
    for (const auto& ref : track.hovered) {
        GameObject* go = ref.Get();
        if (!go || Contains(newChain, go)) continue;
        EventSystem::Execute<IPointerExitHandler>(go, [&](IPointerExitHandler& h) { h.OnPointerExit(data); });
    }
    for (const auto& ref : newChain) {
        GameObject* go = ref.Get();
        if (!go || Contains(track.hovered, go)) continue;
        // Set before the enter calls so their handlers see the new hit; the exit handlers above
        // still saw the previous one.
        data.pointerEnter = hit;
        EventSystem::Execute<IPointerEnterHandler>(go,
                                                   [&](IPointerEnterHandler& h) { h.OnPointerEnter(data); });
    }
    // Replaced only now, because both loops compare against the old chain.
    track.hovered = std::move(newChain);
    data.pointerEnter = hit;
}

// A hit still reachable now (a handler earlier in the frame may have hidden it).
bool StillReachable(const RaycastResult& hit) {
    return hit.gameObject && !hit.gameObject->IsDestroyed() && hit.gameObject->activeInHierarchy() &&
           hit.graphic && !hit.graphic->IsDestroyed() && hit.graphic->enabled() && hit.graphic->raycastTarget;
}

// Starts a press at the hit. The press target is the nearest pointer down handler or, failing
// that, the nearest click handler, so an object that handles only clicks can still be pressed and
// selected.
void Press(EventSystemState& state, PointerTrack& track, GameObject* hit, Vector2 position) {
    PointerEventData& data = track.data;
    data.pressPosition = position;
    data.eligibleForClick = true;
    data.dragging = false;
    data.delta = {};
    GameObject* pressTarget = EventSystem::GetEventHandler<IPointerDownHandler>(hit);
    EventSystem::Execute<IPointerDownHandler>(pressTarget,
                                              [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
    if (!pressTarget) pressTarget = EventSystem::GetEventHandler<IPointerClickHandler>(hit);
    // Recorded after the down handler has run, and so is the selection below: a selection made
    // inside OnPointerDown is replaced by the press target.
    data.pointerPress = pressTarget;
    data.pointerDrag = EventSystem::GetEventHandler<IDragHandler>(hit);
    state.selected = pressTarget;
    track.pressed = true;
}

// Ends a press with up, click, drop and end drag, in that order. The fields are cleared last
// because these handlers receive the same record and may read pointerPress, pointerDrag or
// dragging from it. With a null hit neither click nor drop finds a target, but up and end drag are
// still sent.
void Release(PointerTrack& track, GameObject* hit) {
    PointerEventData& data = track.data;
    GameObject* pressed = data.pointerPress.Get();
    EventSystem::Execute<IPointerUpHandler>(pressed, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
    GameObject* clickTarget = EventSystem::GetEventHandler<IPointerClickHandler>(hit);
    // A click needs the pressed object to be also the nearest click handler under the release
    // point, so sliding off before letting go cancels it.
    if (pressed && pressed == clickTarget && data.eligibleForClick) {
        const double now = Time::unscaledTime();
        // Clicks less than 0.3 seconds apart add up. Clicks at 1.0, 1.2 and 1.6 seconds count 1, 2
        // and then 1 again, as the last gap is 0.4. Unscaled time keeps this independent of the
        // game's time scale.
        data.clickCount = now - data.clickTime < 0.3 ? data.clickCount + 1 : 1;
        data.clickTime = now;
        EventSystem::Execute<IPointerClickHandler>(pressed,
                                                   [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
    }
    if (data.dragging) {
        GameObject* dropTarget = EventSystem::GetEventHandler<IDropHandler>(hit);
        EventSystem::Execute<IDropHandler>(dropTarget, [&](IDropHandler& h) { h.OnDrop(data); });
        EventSystem::Execute<IEndDragHandler>(data.pointerDrag.Get(),
                                              [&](IEndDragHandler& h) { h.OnEndDrag(data); });
    }
    data.pointerPress = nullptr;
    data.pointerDrag = nullptr;
    data.dragging = false;
    data.eligibleForClick = false;
    track.pressed = false;
}

void DragStep(int threshold, PointerTrack& track, Vector2 position) {
    PointerEventData& data = track.data;
    if (!track.pressed || !data.pointerDrag) return;
    GameObject* dragged = data.pointerDrag.Get();
    // Measured from the press position, not from the last frame. With a threshold of 10, a press
    // at (100, 100) starts to drag at (106, 108), which is exactly 10 away. A threshold of 0
    // starts the drag in the frame of the press.
    if (!data.dragging && (position - data.pressPosition).magnitude() >= static_cast<float>(threshold)) {
        EventSystem::Execute<IBeginDragHandler>(dragged, [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
        data.dragging = true;
        // When an ancestor takes the drag, as with a button inside a draggable panel, the pressed
        // object gets its pointer up now and loses the click. When the pressed object is itself
        // dragged it keeps both, and can still be clicked on release.
        if (data.pointerPress.Get() != dragged) {
            EventSystem::Execute<IPointerUpHandler>(data.pointerPress.Get(),
                                                    [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
            data.eligibleForClick = false;
            data.pointerPress = nullptr;
        }
    }
    if (data.dragging && (data.delta.x != 0 || data.delta.y != 0))
        EventSystem::Execute<IDragHandler>(dragged, [&](IDragHandler& h) { h.OnDrag(data); });
}

void ProcessPointer(EventSystemState& state, const PointerState& pointer) {
    // Handlers may reach the pointer map while this reference is in use; a std::map does not move
    // its entries when others are added.
    PointerTrack& track = state.pointers[pointer.id];
    PointerEventData& data = track.data;
    const Vector2 position = pointer.position;
    data.pointerId = pointer.id;
    data.delta = track.hasLastPosition ? position - track.lastPosition : Vector2{};
    track.lastPosition = position;
    track.hasLastPosition = true;
    data.position = position;
    data.button = 0;
    state.hits.clear();
    state.frameTargets.Raycast(position, state.hits);
    // The picture was taken at the start of the pass, so hits that an earlier pointer's handlers
    // have hidden or destroyed are skipped in favour of the next one behind.
    const auto first = std::find_if(state.hits.begin(), state.hits.end(), StillReachable);
    GameObject* hit = first == state.hits.end() ? nullptr : first->gameObject;
    data.pointerCurrentRaycast = hit;

    // Press comes before release so that a tap going down and up within one frame still yields
    // both.
    if (pointer.down) Press(state, track, hit, position);
    // An up without a recorded press, such as one begun while the event system was disabled, is
    // ignored.
    if (pointer.up && track.pressed) Release(track, hit);
    const bool finger = pointer.id != Input::MOUSE_POINTER_ID;
    UpdateHover(track, finger && !pointer.held ? nullptr : hit);  // a lifted finger hovers nothing
    DragStep(state.dragThreshold, track, position);

    if (!finger) {
        data.scrollDelta = Input::mouseScrollDelta();
        if (data.scrollDelta.x != 0 || data.scrollDelta.y != 0) {
            GameObject* scrolled = EventSystem::GetEventHandler<IScrollHandler>(hit);
            EventSystem::Execute<IScrollHandler>(scrolled, [&](IScrollHandler& h) { h.OnScroll(data); });
        }
    }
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
    s_state.Get().dragThreshold = std::max(0, pixels);
}
const PointerEventData& EventSystem::pointerEventData() {
    // The index operator creates the mouse record if there is none yet, so the reference is valid
    // even before the first pass.
    return s_state.Get().pointers[Input::MOUSE_POINTER_ID].data;
}
GameObject* EventSystem::currentSelectedGameObject() {
    return s_state.Get().selected.Get();
}
void EventSystem::SetSelectedGameObject(GameObject* go) {
    s_state.Get().selected = go;
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screen) {
    EventSystemState& state = s_state.Get();
    std::vector<RaycastResult> results;
    // During a pass the shared picture is reused, less whatever handlers have hidden since; any
    // other call pays for building a new one.
    if (state.processing) {
        state.frameTargets.Raycast(screen, results);
        std::erase_if(results, [](const RaycastResult& hit) { return !StillReachable(hit); });
        return results;
    }
    RaycastTargets targets;  // outside the event pass: the UI as it is now
    targets.Build();
    targets.Raycast(screen, results);
    return results;
}

bool EventSystem::IsPointerOverGameObject() {
    return !RaycastAll(Input::mousePosition().xy()).empty();
}

void EventSystem::Process() {
    EventSystemState& state = s_state.Get();
    if (!state.enabled) return;
    state.frameTargets.Build();
    state.processing = true;
    // Delivery ends with the pass even when a handler throws: later raycasts see the UI anew.
    struct EndOfPass {
        bool& processing;
        ~EndOfPass() { processing = false; }
    } endOfPass{state.processing};
    // Pointers of a finger that is gone end their press and hover first (a lost finger).
    const auto& pointers = Input::pointers();
    for (auto it = state.pointers.begin(); it != state.pointers.end();) {
        const bool present = std::any_of(pointers.begin(), pointers.end(),
                                         [&](const PointerState& p) { return p.id == it->first; });
        if (present || it->first == Input::MOUSE_POINTER_ID) {
            ++it;
            continue;
        }
        // The null target means a lost finger ends its press and any drag without clicking or
        // dropping on anything. This and the hover exits must come before the erase, which
        // discards the record they read.
        if (it->second.pressed) Release(it->second, nullptr);
        UpdateHover(it->second, nullptr);
        it = state.pointers.erase(it);
    }
    for (const PointerState& pointer : pointers)
        ProcessPointer(state, pointer);
}

}  // namespace Engine
