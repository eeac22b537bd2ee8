#pragma once
// UIHelper: small static operations on scene objects and UI elements used to build and style
// panels, plus the start-up animation object awaited by the start-up sequence.
// All main thread. Null objects are ignored (or give null / 0) rather than asserted, since the
// hotfix assembly calls these with whatever it found.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "async/Task.h"
#include "engine/GameObject.h"
#include "engine/Math.h"

namespace Engine {
class Button;
class Canvas;
class Graphic;
class Image;
class RectTransform;
class Tween;
}  // namespace Engine

namespace Core {

class UIHelper {
public:
    static constexpr std::string_view STARTUP_SKELETON = "StartupLoginSkeleton";

    // The component of type T on go, added first when missing.
    template <class T>
    static T* CheckComp(Engine::GameObject* go) {
        if (!go) return nullptr;
        if (T* found = go->GetComponent<T>()) return found;
        return go->AddComponent<T>();
    }
    // The same by registered type name; null for an unknown type.
    static Engine::Component* CheckComp(Engine::GameObject* go, std::string_view typeName);

    // Gives panelGo a rect transform when it has a plain one, parents it and stretches it.
    static void SetUIPanelParent(Engine::GameObject* layerParent, Engine::GameObject* panelGo);
    static void InitPanelProperties(Engine::RectTransform* rect);
    static void SetParent(Engine::GameObject* go, Engine::GameObject* parent);
    static void InitSceneObject(Engine::Transform* transform);
    static Engine::Button* AddButton(Engine::GameObject* go);
    static void CheckBlackBg(Engine::GameObject* go, float a);
    static void SetActive(Engine::Transform* transform, bool active);

    // Creates (isDelete false, when missing) or destroys (isDelete true) the start-up
    // animation object "StartupLoginSkeleton" from the built-in template of that name.
    static Async::Task<void> OperateStartupAndLoginSkeleton(bool isDelete);
    // Replaces the text of every active label at or below go whose isLanguage flag is set with
    // its translation; nothing while the source language is in force.
    static void ChangeLanguageInChildrenText(Engine::GameObject* go);

    // A colour with the channels as given (not divided by 255).
    static Engine::Color SetColor(int r, int g, int b, int a);
    // The colour helpers, SetGray and SetLayoutGroup reach every descendant, active or not.
    static void SetChildrenWithParentColor(Engine::GameObject* go, Engine::Color color);
    static void SetChildrenColor(Engine::GameObject* go, Engine::Color color);
    static void SetSceneObjectChildrenColor(const std::vector<Engine::GameObject*>& gos, Engine::Color color,
                                            int index, Engine::Color selectColor);

    static void CopyTempLate(const std::string& content);
    static std::string GetCopyTempLate();

    static int GetParentCanvasOrder(Engine::GameObject* go);
    static void SetLayoutGroup(Engine::GameObject* go, bool isHorizontal);
    static void SetGray(Engine::GameObject* go, bool isGray);
    static std::shared_ptr<Engine::Tween> DOFade(Engine::Image* image, float endValue, float duration);
};

}  // namespace Core
