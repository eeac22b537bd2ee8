/*
 * Turns queued key, button and pointer events into a per-frame picture that the getters read. The
 * Simulate calls just append to the queue; BeginInputFrame replays it in order once per frame, so
 * the answers stay the same between two of its calls. Mouse buttons are stored as key codes in the
 * same sets as the keyboard.
 */
#include "engine/Input.h"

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
struct InputState {
    std::vector<std::variant<KeyEvent, MoveEvent>> queued;
    std::set<int> held, downThisFrame, upThisFrame;
    Vector2 pointer;
};
ServiceState<InputState> s_input;

int MouseCode(int button) {
    // Button 1 gives 323 + 1 = 324, which is KeyCode::Mouse1.
    return static_cast<int>(KeyCode::Mouse0) + button;
}
}  // namespace

namespace Detail {
// A press and release queued together both show: Space down then up leaves 32 in downThisFrame and
// upThisFrame but not in held, so GetKey misses a tap that GetKeyDown sees.
void BeginInputFrame() {
    auto& s = s_input.Get();
    s.downThisFrame.clear();
    s.upThisFrame.clear();
    for (const auto& event : s.queued) {
        if (const auto* key = std::get_if<KeyEvent>(&event)) {
            if (key->down) {
                // A repeated down for a held key inserts nothing and so isn't a new press.
                if (s.held.insert(key->code).second) s.downThisFrame.insert(key->code);
            } else if (s.held.erase(key->code)) {
                s.upThisFrame.insert(key->code);
            }
        } else {
            s.pointer = std::get<MoveEvent>(event).position;
        }
    }
    s.queued.clear();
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
bool Input::anyKeyDown() {
    // Also true for mouse buttons, as they share the set.
    return !s_input.Get().downThisFrame.empty();
}

void Input::SimulateKeyDown(KeyCode key) {
    s_input.Get().queued.push_back(KeyEvent{static_cast<int>(key), true});
}
void Input::SimulateKeyUp(KeyCode key) {
    s_input.Get().queued.push_back(KeyEvent{static_cast<int>(key), false});
}
void Input::SimulatePointerMove(Vector2 position) {
    s_input.Get().queued.push_back(MoveEvent{position});
}
void Input::SimulateMouseButtonDown(int button) {
    s_input.Get().queued.push_back(KeyEvent{MouseCode(button), true});
}
void Input::SimulateMouseButtonUp(int button) {
    s_input.Get().queued.push_back(KeyEvent{MouseCode(button), false});
}

}  // namespace Engine
