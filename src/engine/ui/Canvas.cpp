/*
 * Finds which canvas governs a nested one, and fits a root canvas to the screen. The lookups climb
 * from canvas to enclosing canvas: rootCanvas goes to the top, while sortingCanvas may stop
 * earlier at one that overrides sorting. ApplyLayout settles scaleFactor first, because the size
 * and the local scale both derive from it.
 */
#include "engine/ui/Canvas.h"

#include "engine/RectTransform.h"
#include "engine/SceneReader.h"
#include "engine/Screen.h"
#include "engine/ui/Camera.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/UISystem.h"

namespace Engine {

bool Canvas::isRootCanvas() const {
    Transform* parent = transform()->parent();
    // The search starts at the parent so that this canvas cannot find itself.
    return !parent || parent->gameObject()->GetComponentInParent<Canvas>() == nullptr;
}

Canvas* Canvas::rootCanvas() const {
    const Canvas* current = this;
    // A canvas that is not a root has a parent and a canvas above it, so the chained calls in the
    // loop do not meet null.
    while (!current->isRootCanvas())
        current = current->transform()->parent()->gameObject()->GetComponentInParent<Canvas>();
    return const_cast<Canvas*>(current);
}

const Canvas* Canvas::sortingCanvas() const {
    const Canvas* current = this;
    while (!current->isRootCanvas() && !current->overrideSorting)
        current = current->transform()->parent()->gameObject()->GetComponentInParent<Canvas>();
    return current;
}

Camera* Canvas::eventCamera() const {
    const Canvas* root = rootCanvas();
    if (root->renderMode == RenderMode::ScreenSpaceOverlay) return nullptr;
    if (Camera* camera = root->worldCamera.Get()) return camera;
    // A ScreenSpaceCamera canvas without a camera yields null like an overlay, which agrees with
    // ApplyLayout placing it in screen pixels.
    return root->renderMode == RenderMode::WorldSpace ? Camera::main() : nullptr;
}

void Canvas::ApplyLayout() {
    if (!isRootCanvas()) return;
    auto* rect = dynamic_cast<RectTransform*>(transform());
    if (!rect) return;
    if (auto* scaler = GetComponent<CanvasScaler>(); scaler && scaler->enabled())
        scaleFactor = scaler->ComputeScaleFactor();
    if (scaleFactor <= 0) scaleFactor = 1;
    const float w = static_cast<float>(Screen::width());
    const float h = static_cast<float>(Screen::height());
    Camera* camera = worldCamera.Get();
    // World-space canvases keep their placement, but their scaleFactor has already been refreshed
    // above.
    if (renderMode == RenderMode::WorldSpace) return;
    rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, 0.5f};
    // Size times scale covers the screen: 1600x1200 pixels with factor 2 gives a rect of 800x600
    // units, which the local scale doubles again.
    rect->sizeDelta = {w / scaleFactor, h / scaleFactor};
    if (renderMode == RenderMode::ScreenSpaceCamera && camera) {
        // World units per pixel at the canvas plane: a view 10 units high over 1000 pixels gives
        // 0.01, so factor 2 makes the local scale 0.02.
        const float unitsPerPixel = h > 0 ? camera->ViewHeightAt(planeDistance) / h : 1;
        const Vector3 eye = camera->transform()->position();
        const float s = unitsPerPixel * scaleFactor;
        rect->SetLocalScale({s, s, s});
        rect->SetPosition({eye.x, eye.y, eye.z + planeDistance});
    } else {
        rect->SetLocalScale({scaleFactor, scaleFactor, scaleFactor});
        rect->SetPosition({w / 2, h / 2, 0});
    }
}

void Canvas::Awake() {
    UISystem::Ensure();
    ApplyLayout();
}

void Canvas::Deserialize(const Json& fields, SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    int mode = static_cast<int>(renderMode);
    if (reader.Read(fields, "renderMode", mode) && mode >= 0 && mode <= 2)
        renderMode = static_cast<RenderMode>(mode);
    reader.Read(fields, "sortingOrder", sortingOrder);
    reader.Read(fields, "overrideSorting", overrideSorting);
    reader.Read(fields, "sortingLayerName", sortingLayerName);
    reader.Read(fields, "pixelPerfect", pixelPerfect);
    reader.Read(fields, "planeDistance", planeDistance);
    reader.Link(fields, "worldCamera", worldCamera);
}

}  // namespace Engine
