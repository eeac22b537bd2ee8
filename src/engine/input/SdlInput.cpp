/*
 * Sorts SDL events by type and hands them to the engine: pointer, touch, key and text events
 * become Input::Simulate calls, sizes go to Screen, and focus changes go to Runtime. HandleEvent
 * is the entry; small helpers convert positions, key codes and button numbers. Only two things are
 * remembered between events, both in s_sdl: which pointer id each finger holds, and whether the
 * application has focus. A finger must be announced by a down event before its moves and its
 * release have any effect.
 */
#include "engine/input/SdlInput.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include "engine/Input.h"
#include "engine/Runtime.h"
#include "engine/Screen.h"
#include "engine/ServiceState.h"

namespace Engine {
namespace {

struct SdlInputState {
    // Holds only fingers that are down: an entry is made on Began and erased on Ended, which frees
    // its id for the next finger.
    std::map<SDL_FingerID, int> fingers;  // SDL finger -> engine pointer id
    // Starts true, so a focus gain that arrives before the first loss changes nothing.
    bool focused = true;
};
ServiceState<SdlInputState> s_sdl;

// SDL's y runs down from the top; the engine's up from the bottom.
Vector2 FromWindow(int x, int y) {
    // The flip uses the screen height at the time of the event. With a height of 600, y = 0 (the
    // top edge) becomes 600 and y = 450 becomes 150.
    return {static_cast<float>(x), static_cast<float>(Screen::height() - y)};
}

KeyCode ToKeyCode(SDL_Keycode key) {
    // The casts for letters and digits work only while KeyCode gives them the same numbers as SDL,
    // which uses the character codes (SDLK_a is 97). Renumbering KeyCode would break them without
    // a compile error.
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<KeyCode>(key);
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<KeyCode>(key);
    // SDL's F keys have other values than the engine's, so only the distance from F1 is carried
    // over: F3 is F1 + 2 on both sides. KeyCode must keep F1 to F12 consecutive.
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (key - SDLK_F1));
    switch (key) {
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyCode::Return;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return KeyCode::Escape;
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_DELETE:
            return KeyCode::Delete;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_INSERT:
            return KeyCode::Insert;
        case SDLK_HOME:
            return KeyCode::Home;
        case SDLK_END:
            return KeyCode::End;
        case SDLK_PAGEUP:
            return KeyCode::PageUp;
        case SDLK_PAGEDOWN:
            return KeyCode::PageDown;
        case SDLK_LSHIFT:
            return KeyCode::LeftShift;
        case SDLK_RSHIFT:
            return KeyCode::RightShift;
        case SDLK_LCTRL:
            return KeyCode::LeftControl;
        case SDLK_RCTRL:
            return KeyCode::RightControl;
        default:
            // None tells HandleKey to drop the key, so a new key needs a case here before it can
            // reach the engine.
            return KeyCode::None;
    }
}

int MouseButton(std::uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            // Extra buttons, such as the side buttons, have no engine number; HandleEvent ignores
            // a negative result.
            return -1;
    }
}

// The application going to the background and back, as a phone reports it.
void SetFocused(bool focused) {
    auto& s = s_sdl.Get();
    // A window focus event and an application background event can both report the same change.
    // The second finds the flag already set and stops here.
    if (s.focused == focused) return;
    // Stored before Runtime is called, so a repeat of the same change arriving during those calls
    // is ignored too.
    s.focused = focused;
    if (!focused) {
        // Losing focus reports focus first and then the pause; regaining it undoes the two in
        // reverse order, so the pause has ended by the time focus is reported back.
        Runtime::SetFocus(false);
        Runtime::SetPaused(true);
    } else {
        Runtime::SetPaused(false);
        Runtime::SetFocus(true);
    }
}

void HandleKey(const SDL_KeyboardEvent& key, bool down) {
    const KeyCode code = ToKeyCode(key.keysym.sym);
    if (code == KeyCode::None) return;
    if (down && key.repeat) {
        // A held editing key repeats: a release and a new press in the same frame.
        Input::SimulateKeyUp(code);
    }
    // A repeat arrives here with its release already sent, so the key ends up down again.
    if (down)
        Input::SimulateKeyDown(code);
    else
        Input::SimulateKeyUp(code);
}

void HandleFinger(const SDL_TouchFingerEvent& finger, TouchPhase phase) {
    auto& fingers = s_sdl.Get().fingers;
    // SDL gives finger positions as fractions of the window, not pixels, with y running down. On
    // an 800 x 600 screen the finger at (0.25, 0.25) is at (200, 450).
    const Vector2 position{finger.x * static_cast<float>(Screen::width()),
                           (1.0f - finger.y) * static_cast<float>(Screen::height())};
    auto found = fingers.find(finger.fingerId);
    if (phase == TouchPhase::Began) {
        // A second down for a finger that is already held is ignored, so it keeps its id and no
        // second Began is sent.
        if (found != fingers.end()) return;
        // Counting starts at 1 because 0 is the mouse. With ids 1 and 3 in use the loop stops at
        // 2, so ids stay small however many touches came before.
        int id = 1;  // the smallest id no finger down holds
        while (std::any_of(fingers.begin(), fingers.end(),
                           [id](const auto& entry) { return entry.second == id; }))
            ++id;
        fingers[finger.fingerId] = id;
        Input::SimulateTouch(id, TouchPhase::Began, position);
        return;
    }
    // A move or release of a finger whose down was not recorded has no pointer id to report, so it
    // is dropped.
    if (found == fingers.end()) return;
    Input::SimulateTouch(found->second, phase, position);
    // Erased only after the Ended touch is sent, since that call still reads the id through the
    // iterator.
    if (phase == TouchPhase::Ended) fingers.erase(found);
}

void HandleWindow(const SDL_WindowEvent& window) {
    switch (window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            SetFocused(false);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            SetFocused(true);
            break;
        // SDL can send both events for one resize, so OnResized may be called twice with the same
        // size.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            Screen::OnResized(window.data1, window.data2);
            break;
        default:
            break;
    }
}

}  // namespace

void SdlInput::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            // SDL also reports touches as mouse events under this id. Letting them through would
            // count each touch twice, as the mouse and as a finger.
            if (event.motion.which != SDL_TOUCH_MOUSEID)
                Input::SimulatePointerMove(FromWindow(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int button = MouseButton(event.button.button);
            if (event.button.which == SDL_TOUCH_MOUSEID || button < 0) break;
            // The pointer is moved first, so that the press or release happens at the event's own
            // position even when no motion event came before it.
            Input::SimulatePointerMove(FromWindow(event.button.x, event.button.y));
            if (event.type == SDL_MOUSEBUTTONDOWN)
                Input::SimulateMouseButtonDown(button);
            else
                Input::SimulateMouseButtonUp(button);
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) break;
            // With a flipped wheel direction SDL reports the opposite sign, so the amounts are
            // negated back: a flipped y of 1 is sent as -1.
            const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Input::SimulateScroll(
                {flip * static_cast<float>(event.wheel.x), flip * static_cast<float>(event.wheel.y)});
            break;
        }
        case SDL_FINGERDOWN:
            HandleFinger(event.tfinger, TouchPhase::Began);
            break;
        case SDL_FINGERMOTION:
            HandleFinger(event.tfinger, TouchPhase::Moved);
            break;
        case SDL_FINGERUP:
            HandleFinger(event.tfinger, TouchPhase::Ended);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            HandleKey(event.key, event.type == SDL_KEYDOWN);
            break;
        case SDL_TEXTINPUT:
            Input::SimulateText(event.text.text);
            break;
        case SDL_TEXTEDITING:
            // The start value is the cursor's place within the text being composed; the text is
            // not committed until a text input event arrives.
            Input::SimulateComposition(event.edit.text, event.edit.start);
            break;
        case SDL_WINDOWEVENT:
            HandleWindow(event.window);
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            SetFocused(false);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            SetFocused(true);
            break;
        default:
            break;
    }
}

}  // namespace Engine
