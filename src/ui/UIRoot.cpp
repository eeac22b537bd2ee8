/*
 * Holds the UI canvas, camera and logical size in shared static state and converts between
 * pointer, world and UI coordinates with them. Awake has to run first, because the static
 * accessors just read what it stored. InitLayers then builds the layer containers under that
 * canvas, and InitPanelCanvas looks them up by name to parent panels, so it belongs after
 * InitLayers.
 */
#include "ui/UIRoot.h"

#include "core/Logger.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/ServiceState.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Tween.h"
#include "ui/UIHelper.h"

namespace Core {
namespace {
struct UIRootState {
    Engine::Ref<UIRoot> instance;
    Engine::Ref<Engine::Canvas> canvas;
    Engine::Ref<Engine::Camera> camera;
    Engine::Ref<Engine::RectTransform> canvasRect;
    int width = 0;
    int height = 0;
};
Engine::ServiceState<UIRootState> s_state;
}  // namespace

Engine::Canvas* UIRoot::UICanvas() {
    return s_state.Get().canvas.Get();
}
Engine::Camera* UIRoot::UICamera() {
    return s_state.Get().camera.Get();
}
Engine::RectTransform* UIRoot::CanvasRectTransform() {
    return s_state.Get().canvasRect.Get();
}
int UIRoot::Width() {
    return s_state.Get().width;
}
int UIRoot::Height() {
    return s_state.Get().height;
}
UIRoot* UIRoot::Instance() {
    return s_state.Get().instance.Get();
}

void UIRoot::Awake() {
    Engine::Object::DontDestroyOnLoad(gameObject());
    gameObject()->SetName("UIRoot");
    auto& state = s_state.Get();
    state.instance = this;
    Engine::Canvas* canvas = gameObject()->GetComponentInChildren<Engine::Canvas>(true);
    state.canvas = canvas;
    state.camera = gameObject()->GetComponentInChildren<Engine::Camera>(true);
    // The handles are stored before the scaler check, so the canvas and camera accessors work even
    // when the scaler is missing; Width and Height are then left as they were, 0 at first.
    state.canvasRect = canvas ? canvas->gameObject()->rectTransform() : nullptr;
    auto* scaler = canvas ? canvas->GetComponent<Engine::CanvasScaler>() : nullptr;
    if (!scaler) {
        Logger::LogError("UIRoot: no canvas scaler on the UI canvas");
        return;
    }
    const double rx = scaler->referenceResolution.x;
    const double ry = scaler->referenceResolution.y;
    const double w = Engine::Screen::width();
    const double h = Engine::Screen::height();
    state.height = static_cast<int>(ry);
    // Scales the screen width to the reference height. With a 1920x1080 reference and a 2400x1200
    // screen this gives 2400 * 1080 / 1200 = 2160. A zero screen height gives 0 instead of a
    // division by zero.
    state.width = h > 0 ? static_cast<int>(w * ry / h) : 0;
    // Width / height >= rx / ry, compared without division.
    scaler->matchWidthOrHeight = w * ry >= rx * h ? 1.0f : 0.0f;
}

Engine::Vector2 UIRoot::mousePosition() {
    const Engine::Vector3 pointer = Engine::Input::mousePosition();
    const float w = static_cast<float>(Engine::Screen::width());
    const float h = static_cast<float>(Engine::Screen::height());
    // A screen without area yields the zero vector and avoids dividing by zero. Otherwise, on a
    // 2400x1200 screen with a 2160x1080 UI, the pointer (1200, 600) becomes (1080, 540).
    if (w <= 0 || h <= 0) return {};
    return {pointer.x / w * static_cast<float>(Width()), pointer.y / h * static_cast<float>(Height())};
}

void UIRoot::InitLayers() {
    Engine::Canvas* canvas = UICanvas();
    if (!canvas) {
        Logger::LogError("UIRoot: InitLayers without a UI canvas");
        return;
    }
    // Containers are created back to front, in the order of UILayerNames, and stored under the
    // same names that InitPanelCanvas searches for.
    for (std::string_view name : UILayerNames) {
        Engine::GameObject* layer = Engine::GameObject::CreateUI(std::string(name));
        UIHelper::SetUIPanelParent(canvas->gameObject(), layer);
        layerSceneObjectDic[std::string(name)] = layer;
    }
}

Engine::Canvas* UIRoot::InitPanelCanvas(Engine::GameObject* go, UILayer layer) {
    if (!go) return nullptr;
    const auto it = layerSceneObjectDic.find(std::string(UILayerName(layer)));
    // The second test covers an entry whose container object no longer exists. In both cases the
    // error is logged and the panel keeps its current parent, but its canvas is still set up and
    // returned.
    if (it == layerSceneObjectDic.end() || !it->second) {
        Logger::LogError("UIRoot: no container for layer " + std::string(UILayerName(layer)) +
                         "; call InitLayers first");
    } else {
        UIHelper::SetUIPanelParent(it->second.Get(), go);
    }
    UIHelper::CheckComp<Engine::GraphicRaycaster>(go);
    auto* canvas = UIHelper::CheckComp<Engine::Canvas>(go);
    canvas->pixelPerfect = false;
    // Lets the panel sort by its own canvas settings instead of its parent's. No sorting order is
    // chosen here.
    canvas->overrideSorting = true;
    canvas->sortingLayerName = "Default";
    return canvas;
}

bool UIRoot::World2UI(Engine::Vector3 v3, Engine::Vector2& v2) {
    Engine::Camera* camera = UICamera();
    // Goes through screen pixels: world point to screen point, then screen point to a position
    // local to the canvas rectangle. Both steps must use the same camera.
    const Engine::Vector2 screen = Engine::RectTransformUtility::WorldToScreenPoint(camera, v3);
    Engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(CanvasRectTransform(), screen, camera,
                                                                     v2);
    return true;
}

Engine::Vector3 UIRoot::UI2World(Engine::Vector2 v2, float z) {
    Engine::Camera* camera = UICamera();
    // Without a UI camera the coordinates come back unconverted, with z added.
    if (!camera) return {v2.x, v2.y, z};
    const Engine::Vector3 screen = camera->WorldToScreenPoint({v2.x, v2.y, 0});
    return camera->ScreenToWorldPoint({screen.x, screen.y, z});
}

void UIRoot::ShakeCamera(float duration, float strength, int vibrato, float randomness, bool fadeOut) {
    Engine::Canvas* canvas = UICanvas();
    Engine::Camera* camera = UICamera();
    if (!canvas || !camera) {
        Logger::LogWarning("UIRoot: ShakeCamera without a UI canvas and camera");
        return;
    }
    // The canvas leaves camera space for the length of the shake; the completion callback puts it
    // back.
    canvas->renderMode = Engine::RenderMode::WorldSpace;
    // The callback runs later, when the canvas may be gone, so it captures a handle and checks it
    // instead of keeping a raw pointer.
    Engine::Ref<Engine::Canvas> target(canvas);
    Engine::Tweens::DOShakePosition(camera->transform(), duration, strength, vibrato, randomness, false,
                                    fadeOut)
        ->OnComplete([target] {
            if (Engine::Canvas* c = target.Get()) c->renderMode = Engine::RenderMode::ScreenSpaceCamera;
        });
}

}  // namespace Core
