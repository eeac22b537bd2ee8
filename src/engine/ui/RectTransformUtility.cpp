/*
 * Builds its conversions on one another: a screen point is first put on a plane at the rectangle's
 * depth and then taken into local space, while the hit test goes the other way and projects the
 * corners to the screen. The two point conversions leave their output untouched when they return
 * false.
 */
#include "engine/ui/RectTransformUtility.h"

#include <algorithm>

#include "engine/RectTransform.h"
#include "engine/ui/Camera.h"

namespace Engine {

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, Vector3 world) {
    return camera ? camera->WorldToScreenPoint(world).xy() : world.xy();
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screen,
                                                              const Camera* camera, Vector3& worldPoint) {
    if (!rect) return false;
    const float planeZ = rect->position().z;
    if (!camera) {
        worldPoint = {screen.x, screen.y, planeZ};
        return true;
    }
    // Depth along z from the camera: a camera at z -10 and a rectangle at z 0 give 10.
    const float distance = planeZ - camera->transform()->position().z;
    if (!camera->orthographic && distance <= 0) return false;  // behind a perspective camera
    worldPoint = camera->ScreenToWorldPoint({screen.x, screen.y, distance});
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screen,
                                                              const Camera* camera, Vector2& localPoint) {
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screen, camera, world)) return false;
    localPoint = rect->InverseTransformPoint(world).xy();
    return true;
}

Rect RectTransformUtility::ScreenRect(const RectTransform* rect, const Camera* camera) {
    Vector3 corners[4];
    rect->GetWorldCorners(corners);
    // Starting from a real corner keeps the point (0, 0) from being pulled into the bounds.
    Vector2 lo = WorldToScreenPoint(camera, corners[0]);
    Vector2 hi = lo;
    for (const auto& corner : corners) {
        const Vector2 p = WorldToScreenPoint(camera, corner);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screen,
                                                        const Camera* camera) {
    // Must come first, because ScreenRect dereferences rect without a check.
    if (!rect) return false;
    const Rect r = ScreenRect(rect, camera);
    // Edges count as inside: bounds from 10 to 60 accept x = 60.
    return screen.x >= r.xMin() && screen.x <= r.xMax() && screen.y >= r.yMin() && screen.y <= r.yMax();
}

}  // namespace Engine
