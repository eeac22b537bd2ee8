/*
 * Hooks layout, input events and tweens into the engine's frame and registers the UI component
 * types. Ensure only touches `s_state`: building the state object is what installs the hooks, so
 * they come and go with that object. RefreshLayout serves both the Input hook and direct callers.
 */
#include "engine/ui/UISystem.h"

#include <mutex>

#include "engine/ComponentRegistry.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Tween.h"

namespace Engine {
namespace {

struct UISystemState {
    UISystemState() {
        // Layout comes first so that pointer events are matched against where controls stand this
        // frame, not where they stood in the last one.
        Runtime::AddStageHook(FrameStage::Input, [] {
            UISystem::RefreshLayout();
            EventSystem::Process();
        });
        // Both times are passed on, so a tween can follow either the scaled or the unscaled clock.
        Runtime::AddStageHook(FrameStage::Update,
                              [] { Tweens::Update(Time::deltaTime(), Time::unscaledDeltaTime()); });
    }
};
ServiceState<UISystemState> s_state;

}  // namespace

void UISystem::Ensure() {
    s_state.Get();
}

void UISystem::RefreshLayout() {
    for (Canvas* canvas : Object::FindObjectsOfType<Canvas>())
        if (canvas->enabled() && canvas->isRootCanvas()) canvas->ApplyLayout();
    // Groups follow the canvases because they arrange children inside rectangles the canvases have
    // just set.
    for (LayoutGroup* group : Object::FindObjectsOfType<LayoutGroup>()) {
        if (!group->enabled()) continue;
        group->SetLayoutHorizontal();
        group->SetLayoutVertical();
    }
}

void UISystem::RegisterComponents() {
    static std::once_flag once;
    // Later calls return without registering again. If a registration throws, the flag stays unset
    // and the next call starts over.
    std::call_once(once, [] {
        ComponentRegistry::Register<Camera>("Camera");
        ComponentRegistry::Register<Canvas>("Canvas");
        ComponentRegistry::Register<CanvasScaler>("CanvasScaler");
        ComponentRegistry::Register<GraphicRaycaster>("GraphicRaycaster");
        ComponentRegistry::Register<Text>("Text");
        ComponentRegistry::Register<Image>("Image");
        ComponentRegistry::Register<RawImage>("RawImage");
        ComponentRegistry::Register<Button>("Button");
        ComponentRegistry::Register<Slider>("Slider");
        ComponentRegistry::Register<InputField>("InputField");
        ComponentRegistry::Register<HorizontalLayoutGroup>("HorizontalLayoutGroup");
        ComponentRegistry::Register<VerticalLayoutGroup>("VerticalLayoutGroup");
    });
}

}  // namespace Engine
