#pragma once
// Canvas: the root of a UI tree, or a nested canvas with its own sorting.
//
// A root canvas sizes its rect transform to the screen each frame (UI stage, before pointer
// events): in ScreenSpaceOverlay its world coordinates are screen pixels; in ScreenSpaceCamera
// it stands planeDistance in front of worldCamera and fills its view; in WorldSpace it is left
// as placed. A CanvasScaler on the same object supplies scaleFactor. Drawing order: canvases
// by sortingOrder (nested canvases only with overrideSorting), then hierarchy order.
#include <string>

#include "engine/Behaviour.h"
#include "engine/Object.h"

namespace Engine {

class Camera;
class RectTransform;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Behaviour {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    bool overrideSorting = false;
    std::string sortingLayerName = "Default";
    bool pixelPerfect = false;
    Ref<Camera> worldCamera;
    float planeDistance = 100;
    float scaleFactor = 1;

    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    // The canvas whose sortingOrder orders this one: itself when root or overriding.
    const Canvas* sortingCanvas() const;
    // The camera that maps this canvas to the screen, or null for screen-space overlay.
    Camera* eventCamera() const;
    // Places a root canvas for the current screen (no-op for nested canvases).
    void ApplyLayout();

    void Awake() override;
    void Deserialize(const Json& fields, SceneReader& reader) override;
};

}  // namespace Engine
