#pragma once
// Input: key, pointer, touch and text state of the current frame.
//
// The platform (SdlInput) or a test or tool queues input records with the Simulate* calls
// from the main thread; they take effect at the Input stage of the next frame, so "down this
// frame" and "up this frame" last exactly one frame. Nobody calls UI handlers directly: the
// UI event system reads this state in the same stage and delivers pointer notifications.
//
// Pointers: the mouse is pointer 0 (buttons, position, wheel); each touch finger is a pointer
// of its own with the id the platform gave it (ids >= 1). Text: committed text of the frame
// (inputString) and the IME composition in progress (compositionString, with its cursor).
// Main thread only; Runtime::ResetForTests clears everything.
#include <string>
#include <vector>

#include "engine/Math.h"

namespace Engine {

enum class KeyCode : int {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    Alpha0 = 48,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    A = 97,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Delete = 127,
    UpArrow = 273,
    DownArrow,
    RightArrow,
    LeftArrow,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    F1 = 282,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    RightShift = 303,
    LeftShift,
    RightControl,
    LeftControl,
    Mouse0 = 323,
    Mouse1,
    Mouse2,
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;       // screen pixels, origin lower left
    Vector2 deltaPosition;  // since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

// One pointer as the UI event system reads it: the mouse (id 0, primary button) or a finger.
struct PointerState {
    int id = 0;
    Vector2 position;
    bool down = false;  // pressed this frame
    bool up = false;    // released (or cancelled) this frame
    bool held = false;  // pressed after this frame's events
};

class Input {
public:
    static constexpr int MOUSE_POINTER_ID = 0;

    static bool GetKeyDown(KeyCode key);
    static bool GetKey(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // Pointer position in screen pixels (origin lower left); z is always 0.
    static Vector3 mousePosition();
    // Wheel movement of this frame (y > 0: away from the user).
    static Vector2 mouseScrollDelta();
    static bool anyKeyDown();

    static int touchCount();
    static Touch GetTouch(int index);  // index < touchCount(); a default touch otherwise
    // The mouse first, then every finger down this frame or released in it.
    static const std::vector<PointerState>& pointers();

    // Text committed this frame (UTF-8), and the IME composition shown until it commits.
    static const std::string& inputString();
    static const std::string& compositionString();
    static int compositionCursorPos();  // in characters within the composition

    static void SimulateKeyDown(KeyCode key);
    static void SimulateKeyUp(KeyCode key);
    static void SimulatePointerMove(Vector2 position);
    static void SimulateMouseButtonDown(int button);
    static void SimulateMouseButtonUp(int button);
    static void SimulateScroll(Vector2 delta);
    // A finger (id >= 1) going down (Began), moving (Moved), lifting (Ended) or lost (Canceled).
    static void SimulateTouch(int fingerId, TouchPhase phase, Vector2 position);
    static void SimulateText(const std::string& utf8);
    // The IME's composition in progress; the empty text ends it (a commit comes as text).
    static void SimulateComposition(const std::string& utf8, int cursor);
};

}  // namespace Engine
