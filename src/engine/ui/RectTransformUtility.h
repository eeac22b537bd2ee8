#pragma once
// RectTransformUtility: conversions between screen pixels and rect-transform space.
// A null camera means screen-space overlay, where world coordinates are screen pixels.
#include "engine/Math.h"

namespace Engine {

class Camera;
class RectTransform;

class RectTransformUtility {
public:
    static Vector2 WorldToScreenPoint(const Camera* camera, Vector3 world);
    // The screen point on the rectangle's plane, in the rectangle's local coordinates.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screen,
                                                   const Camera* camera, Vector2& localPoint);
    static bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screen,
                                                   const Camera* camera, Vector3& worldPoint);
    // The rectangle's screen-space bounds.
    static Rect ScreenRect(const RectTransform* rect, const Camera* camera);
    static bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screen, const Camera* camera);
};

}  // namespace Engine
