/*
 * Turns queued input records into the key, pointer, touch and text state of one frame. The
 * Simulate* calls only append records; BeginInputFrame drops the previous frame's one-frame state,
 * applies the records in arrival order and rebuilds the pointer and touch lists. The getters read
 * that result, so a record stays invisible to them until the next BeginInputFrame. Keys and mouse
 * buttons share one set of codes, while fingers live in a map that carries their phase and
 * position from frame to frame.
 */
#include "engine/Input.h"

#include <algorithm>
#include <map>
#include <set>
#include <variant>
#include <vector>

#include "engine/ServiceState.h"
#include "engine/detail/Internal.h"

namespace Engine {

namespace {
struct KeyEvent {
    int code;
    bool down;
};
struct MoveEvent {
    Vector2 position;
};
struct ScrollEvent {
    Vector2 delta;
};
struct TouchEvent {
    int fingerId;
    TouchPhase phase;
    Vector2 position;
};
struct TextEvent {
    std::string text;
};
struct CompositionEvent {
    std::string text;
    int cursor;
};
using QueuedEvent = std::variant<KeyEvent, MoveEvent, ScrollEvent, TouchEvent, TextEvent, CompositionEvent>;

// The frame-start position is kept beside the public touch so that the delta can cover all moves
// of a frame, however many records arrive.
struct Finger {
    Touch touch;
    bool began = false;  // went down this frame
    Vector2 lastPosition;
};

// The held keys, pointer position, fingers and composition persist across frames; the down and up
// sets, scroll and text are cleared at each frame start.
struct InputState {
    std::vector<QueuedEvent> queued;
    std::set<int> held, downThisFrame, upThisFrame;
    Vector2 pointer;
    Vector2 scroll;
    std::map<int, Finger> fingers;  // by finger id; ended ones stay for the frame they end in
    std::vector<Touch> touches;
    std::vector<PointerState> pointers;
    std::string text;
    std::string composition;
    int compositionCursor = 0;
};
ServiceState<InputState> s_input;

// Mouse buttons are stored as key codes counted from Mouse0 (323), so button 1 becomes 324. That
// is why GetKey(KeyCode::Mouse1) and GetMouseButton(1) agree and anyKeyDown also reacts to mouse
// buttons.
int MouseCode(int button) {
    return static_cast<int>(KeyCode::Mouse0) + button;
}

bool Ended(TouchPhase phase) {
    return phase == TouchPhase::Ended || phase == TouchPhase::Canceled;
}

// Moves one finger through its phases. A finger that goes down and moves in the same frame keeps
// Began with the newer position; one that goes down and lifts in the same frame reads Ended, while
// its began flag still lets the pointer list report the press.
void ApplyTouch(InputState& s, const TouchEvent& event) {
    auto found = s.fingers.find(event.fingerId);
    if (event.phase == TouchPhase::Began) {
        if (found != s.fingers.end() && !Ended(found->second.touch.phase)) return;  // already down
        Finger finger;
        finger.touch = {event.fingerId, event.position, {}, TouchPhase::Began};
        finger.began = true;
        finger.lastPosition = event.position;
        s.fingers[event.fingerId] = finger;
        return;
    }
    if (found == s.fingers.end() || Ended(found->second.touch.phase)) return;  // not down: ignored
    Touch& touch = found->second.touch;
    touch.position = event.position;
    if (Ended(event.phase))
        touch.phase = event.phase;
    else if (!found->second.began)
        touch.phase = TouchPhase::Moved;
}

void Apply(InputState& s, const QueuedEvent& event) {
    if (const auto* key = std::get_if<KeyEvent>(&event)) {
        if (key->down) {
            // Only a change of the held set counts, so repeated downs of a held key give no second
            // "down". A down and an up within one frame fill both sets and leave the key not held.
            if (s.held.insert(key->code).second) s.downThisFrame.insert(key->code);
        } else if (s.held.erase(key->code)) {
            s.upThisFrame.insert(key->code);
        }
    } else if (const auto* move = std::get_if<MoveEvent>(&event)) {
        s.pointer = move->position;
    } else if (const auto* scroll = std::get_if<ScrollEvent>(&event)) {
        // Wheel records add up: two of (0, 1) in one frame read as (0, 2).
        s.scroll = s.scroll + scroll->delta;
    } else if (const auto* touch = std::get_if<TouchEvent>(&event)) {
        ApplyTouch(s, *touch);
    } else if (const auto* text = std::get_if<TextEvent>(&event)) {
        s.text += text->text;
        s.composition.clear();  // a commit ends the composition
        s.compositionCursor = 0;
    } else if (const auto* composition = std::get_if<CompositionEvent>(&event)) {
        s.composition = composition->text;
        s.compositionCursor = composition->cursor;
    }
}
}  // namespace

namespace Detail {
void BeginInputFrame() {
    auto& s = s_input.Get();
    s.downThisFrame.clear();
    s.upThisFrame.clear();
    s.scroll = {};
    s.text.clear();
    // Fingers that ended last frame go before the loop below, which would otherwise turn their
    // phase to Stationary and keep them down.
    std::erase_if(s.fingers, [](const auto& entry) { return Ended(entry.second.touch.phase); });
    for (auto& [id, finger] : s.fingers) {
        finger.began = false;
        // Taken before the new records apply: a finger at x 10 that moves to 12 and then 15 gets a
        // delta of 5, not 3.
        finger.lastPosition = finger.touch.position;
        finger.touch.phase = TouchPhase::Stationary;
    }
    for (const auto& event : s.queued)
        Apply(s, event);
    s.queued.clear();

    const int mouse = MouseCode(0);
    s.pointers.clear();
    s.pointers.push_back({Input::MOUSE_POINTER_ID, s.pointer, s.downThisFrame.count(mouse) > 0,
                          s.upThisFrame.count(mouse) > 0, s.held.count(mouse) > 0});
    s.touches.clear();
    for (auto& [id, finger] : s.fingers) {
        // A finger that went down this frame has no earlier position to compare with, so its delta
        // is zero even if it has moved since.
        finger.touch.deltaPosition = finger.began ? Vector2{} : finger.touch.position - finger.lastPosition;
        s.touches.push_back(finger.touch);
        const bool ended = Ended(finger.touch.phase);
        // A tap that starts and ends within the frame is reported with down and up both true and
        // held false.
        s.pointers.push_back({id, finger.touch.position, finger.began, ended, !ended});
    }
}
}  // namespace Detail

bool Input::GetKeyDown(KeyCode key) {
    return s_input.Get().downThisFrame.count(static_cast<int>(key)) > 0;
}
bool Input::GetKey(KeyCode key) {
    return s_input.Get().held.count(static_cast<int>(key)) > 0;
}
bool Input::GetKeyUp(KeyCode key) {
    return s_input.Get().upThisFrame.count(static_cast<int>(key)) > 0;
}
bool Input::GetMouseButton(int button) {
    return s_input.Get().held.count(MouseCode(button)) > 0;
}
bool Input::GetMouseButtonDown(int button) {
    return s_input.Get().downThisFrame.count(MouseCode(button)) > 0;
}
bool Input::GetMouseButtonUp(int button) {
    return s_input.Get().upThisFrame.count(MouseCode(button)) > 0;
}
Vector3 Input::mousePosition() {
    return Vector3(s_input.Get().pointer);
}
Vector2 Input::mouseScrollDelta() {
    return s_input.Get().scroll;
}
bool Input::anyKeyDown() {
    return !s_input.Get().downThisFrame.empty();
}

int Input::touchCount() {
    return static_cast<int>(s_input.Get().touches.size());
}
Touch Input::GetTouch(int index) {
    const auto& touches = s_input.Get().touches;
    if (index < 0 || index >= static_cast<int>(touches.size())) return {};
    return touches[static_cast<std::size_t>(index)];
}
const std::vector<PointerState>& Input::pointers() {
    auto& s = s_input.Get();
    // Before the first BeginInputFrame the list is empty; a resting mouse entry keeps the rule
    // that the mouse comes first. The next frame start replaces it.
    if (s.pointers.empty()) s.pointers.push_back({MOUSE_POINTER_ID, s.pointer, false, false, false});
    return s.pointers;
}

const std::string& Input::inputString() {
    return s_input.Get().text;
}
const std::string& Input::compositionString() {
    return s_input.Get().composition;
}
int Input::compositionCursorPos() {
    return s_input.Get().compositionCursor;
}

void Input::SimulateKeyDown(KeyCode key) {
    s_input.Get().queued.emplace_back(KeyEvent{static_cast<int>(key), true});
}
void Input::SimulateKeyUp(KeyCode key) {
    s_input.Get().queued.emplace_back(KeyEvent{static_cast<int>(key), false});
}
void Input::SimulatePointerMove(Vector2 position) {
    s_input.Get().queued.emplace_back(MoveEvent{position});
}
void Input::SimulateMouseButtonDown(int button) {
    s_input.Get().queued.emplace_back(KeyEvent{MouseCode(button), true});
}
void Input::SimulateMouseButtonUp(int button) {
    s_input.Get().queued.emplace_back(KeyEvent{MouseCode(button), false});
}
void Input::SimulateScroll(Vector2 delta) {
    s_input.Get().queued.emplace_back(ScrollEvent{delta});
}
void Input::SimulateTouch(int fingerId, TouchPhase phase, Vector2 position) {
    // Stationary is never taken from outside, since BeginInputFrame gives it to each finger still
    // down that gets no further record.
    if (fingerId < 1 || phase == TouchPhase::Stationary) return;  // 0 is the mouse
    s_input.Get().queued.emplace_back(TouchEvent{fingerId, phase, position});
}
void Input::SimulateText(const std::string& utf8) {
    if (!utf8.empty()) s_input.Get().queued.emplace_back(TextEvent{utf8});
}
void Input::SimulateComposition(const std::string& utf8, int cursor) {
    // Unlike SimulateText, an empty text is queued here, because it is what clears the
    // composition. A negative cursor becomes 0.
    s_input.Get().queued.emplace_back(CompositionEvent{utf8, std::max(0, cursor)});
}

}  // namespace Engine
