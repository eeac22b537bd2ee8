#pragma once
// UIRoot: the behaviour on the persistent UI root object.
//
// Set-up: content places it on the object that holds the UI canvas (with a CanvasScaler) and
// the UI camera. When it is created it keeps its object across scene loads, names it "UIRoot",
// finds the canvas and camera below it, and derives the logical UI size: Height is the
// reference height, Width follows the screen's aspect ratio; the scaler matches height when
// the screen is at least as wide as the reference aspect, width otherwise. The static state is
// set once, when it is created. InitLayers creates one container per UILayer under the canvas.
// Main thread only.
#include <map>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "ui/UILayer.h"

namespace Engine {
class Camera;
class Canvas;
class RectTransform;
}  // namespace Engine

namespace Core {

class UIRoot : public Engine::Behaviour {
public:
    static Engine::Canvas* UICanvas();
    static Engine::Camera* UICamera();
    static Engine::RectTransform* CanvasRectTransform();
    static int Width();
    static int Height();
    // The instance whose creation set the static state, or null.
    static UIRoot* Instance();

    // Pointer position in UI units: (x / screen width * Width, y / screen height * Height).
    static Engine::Vector2 mousePosition();

    void InitLayers();
    Engine::Canvas* InitPanelCanvas(Engine::GameObject* go, UILayer layer);
    static bool World2UI(Engine::Vector3 v3, Engine::Vector2& v2);
    static Engine::Vector3 UI2World(Engine::Vector2 v2, float z);
    static void ShakeCamera(float duration, float strength, int vibrato, float randomness, bool fadeOut);

    std::map<std::string, Engine::Ref<Engine::GameObject>> layerSceneObjectDic;

    void Awake() override;
};

}  // namespace Core
