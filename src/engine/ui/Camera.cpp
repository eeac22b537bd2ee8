/*
 * Maps points between world space and screen pixels. Both directions take half the view height
 * from ViewHeightAt, widen it by aspect() and measure from the screen centre, so one undoes the
 * other while the screen and the view have a size. A change to the scale in one must be made in
 * the other too.
 */
#include "engine/ui/Camera.h"

#include <cmath>
#include <numbers>

#include "engine/SceneReader.h"
#include "engine/Screen.h"

namespace Engine {

float Camera::aspect() const {
    const int h = Screen::height();
    return h > 0 ? static_cast<float>(Screen::width()) / static_cast<float>(h) : 1.0f;
}

float Camera::ViewHeightAt(float distance) const {
    if (orthographic) return 2 * orthographicSize;
    // Dividing by 360 halves the angle and converts it to radians in one step. With 60 degrees at
    // distance 10 this is 20 * tan(30 degrees), about 11.55 units.
    return 2 * distance * std::tan(fieldOfView * std::numbers::pi_v<float> / 360.0f);
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    const Vector3 eye = transform()->position();
    const float distance = world.z - eye.z;
    const float halfHeight = ViewHeightAt(distance) / 2;
    const float halfWidth = halfHeight * aspect();
    const float w = static_cast<float>(Screen::width());
    const float h = static_cast<float>(Screen::height());
    // A perspective view has no height at the eye's own depth, so the division below would fail;
    // the point goes to the screen centre.
    if (halfHeight == 0) return {w / 2, h / 2, distance};
    // With orthographicSize 5, a 600 pixel high screen and the eye at y 0, world y 2.5 gives 2.5 /
    // 5 * 300 + 300 = 450.
    return {(world.x - eye.x) / halfWidth * (w / 2) + w / 2, (world.y - eye.y) / halfHeight * (h / 2) + h / 2,
            distance};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    const Vector3 eye = transform()->position();
    const float halfHeight = ViewHeightAt(screen.z) / 2;
    const float halfWidth = halfHeight * aspect();
    const float w = static_cast<float>(Screen::width());
    const float h = static_cast<float>(Screen::height());
    // A screen without width or height counts as its centre, which avoids dividing by zero.
    const float nx = w > 0 ? (screen.x - w / 2) / (w / 2) : 0;
    const float ny = h > 0 ? (screen.y - h / 2) / (h / 2) : 0;
    return {eye.x + nx * halfWidth, eye.y + ny * halfHeight, eye.z + screen.z};
}

Camera* Camera::main() {
    for (Camera* camera : Object::FindObjectsOfType<Camera>())
        if (camera->enabled() && camera->gameObject()->tag == "MainCamera") return camera;
    return nullptr;
}

void Camera::Deserialize(const Json& fields, SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Read(fields, "orthographic", orthographic);
    reader.Read(fields, "orthographicSize", orthographicSize);
    reader.Read(fields, "fieldOfView", fieldOfView);
    reader.Read(fields, "nearClipPlane", nearClipPlane);
    reader.Read(fields, "farClipPlane", farClipPlane);
    reader.Read(fields, "depth", depth);
    int flags = static_cast<int>(clearFlags);
    if (reader.Read(fields, "clearFlags", flags) && flags >= 1 && flags <= 4)
        clearFlags = static_cast<ClearFlags>(flags);
    reader.Read(fields, "backgroundColor", backgroundColor);
    reader.Read(fields, "cullingMask", cullingMask);
}

}  // namespace Engine
