#pragma once
// PointerEventData: what the UI event system tells a handler about the pointer.
#include "engine/Math.h"
#include "engine/Object.h"

namespace Engine {

class GameObject;

struct PointerEventData {
    Vector2 position;       // screen pixels, origin lower left
    Vector2 delta;          // movement since the previous frame
    Vector2 pressPosition;  // where the current press began
    Vector2 scrollDelta;    // wheel movement of this frame (mouse only)
    int pointerId = 0;      // 0: the mouse; >= 1: a touch finger
    int button = 0;
    int clickCount = 0;
    double clickTime = 0;  // unscaled time of the last click
    bool dragging = false;
    bool eligibleForClick = false;
    Ref<GameObject> pointerEnter;  // the object under the pointer (raycast hit)
    Ref<GameObject> pointerPress;  // the object that took the press
    Ref<GameObject> pointerDrag;   // the object being dragged
    Ref<GameObject> pointerCurrentRaycast;
};

}  // namespace Engine
