#include "ui/ScriptBindings.h"

#include "engine/RectTransform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Image.h"
#include "script/Binding.h"
#include "script/ScriptAsync.h"
#include "ui/FilterWordManager.h"
#include "ui/UIClickListener.h"
#include "ui/UIDragListener.h"
#include "ui/UIEnterExitListener.h"
#include "ui/UIHelper.h"
#include "ui/UILongPressListener.h"
#include "ui/UIRoot.h"
#include "ui/UIUpDownListener.h"

namespace Core {

namespace {
int FilterText(lua_State* L) {
    const char* fn = "Core.FilterWordManager.Filter";
    const auto text = Script::Traits<std::string_view>::Get(L, 1, fn);
    if (lua_gettop(L) > 1) {
        Script::Detail::TooMany(L, fn, 1, lua_gettop(L));
    }
    bool isContain = false;
    const std::string masked = FilterWordManager::Filter(text, isContain);
    lua_pushlstring(L, masked.data(), masked.size());
    lua_pushboolean(L, isContain);
    return 2;
}
}  // namespace

void RegisterUIScriptBindings(lua_State* L) {
    using Script::Bind::Class;
    using Script::Bind::Static;
    Script::ScriptDelegate::Register<void(Engine::PointerEventData&)>();
    Script::ScriptDelegate::Register<void(bool)>();

    Class<Engine::Camera>(L, "Engine.Camera").Base<Engine::Behaviour>();
    Class<UIRoot>(L, "Core.UIRoot")
        .Base<Engine::Behaviour>()
        .Component()
        .Function("Width", [] { return UIRoot::Width(); })
        .Function("Height", [] { return UIRoot::Height(); })
        .Function("Instance", [] { return UIRoot::Instance(); })
        .Method("InitLayers", &UIRoot::InitLayers)
        .Function("World2UI",
                  [](Engine::Vector3 v3) -> std::optional<Engine::Vector2> {
                      Engine::Vector2 v2;
                      if (!UIRoot::World2UI(v3, v2)) {
                          return std::nullopt;
                      }
                      return v2;
                  })
        .Function("UICamera", [] { return UIRoot::UICamera(); })
        .Function("mousePosition", [] { return UIRoot::mousePosition(); });
    Static(L, "Core.UIHelper")
        .Function("CheckComp", [](Engine::GameObject* go,
                                  const std::string& typeName) { return UIHelper::CheckComp(go, typeName); })
        .Function(
            "OperateStartupAndLoginSkeleton",
            [](bool isDelete) {
                return Script::ScriptAsync::FromTask(UIHelper::OperateStartupAndLoginSkeleton(isDelete));
            })
        .Function("SetActive", [](Engine::Transform* t, bool active) { UIHelper::SetActive(t, active); })
        .Function("SetGray", [](Engine::GameObject* go, bool gray) { UIHelper::SetGray(go, gray); })
        .Function("DOFade", [](Engine::Image* image, float end,
                               float duration) { return UIHelper::DOFade(image, end, duration) != nullptr; })
        .Function("ChangeLanguageInChildrenText",
                  [](Engine::GameObject* go) { UIHelper::ChangeLanguageInChildrenText(go); })
        .Function("SetUIPanelParent",
                  [](Engine::GameObject* layer, Engine::GameObject* panel) {
                      UIHelper::SetUIPanelParent(layer, panel);
                  })
        .Function("CheckBlackBg", [](Engine::GameObject* go, float a) { UIHelper::CheckBlackBg(go, a); })
        .Function("AddButton", [](Engine::GameObject* go) { return UIHelper::AddButton(go); })
        .Function("SetParent",
                  [](Engine::GameObject* go, Engine::GameObject* parent) { UIHelper::SetParent(go, parent); })
        .Function("InitPanelProperties",
                  [](Engine::RectTransform* rect) { UIHelper::InitPanelProperties(rect); })
        .Function("CopyTempLate", [](const std::string& content) { UIHelper::CopyTempLate(content); })
        .Function(
            "SetChildrenWithParentColor",
            [](Engine::GameObject* go, Engine::Color c) { UIHelper::SetChildrenWithParentColor(go, c); })
        .Function("InitSceneObject", [](Engine::Transform* t) { UIHelper::InitSceneObject(t); })
        .Function("SetChildrenColor",
                  [](Engine::GameObject* go, Engine::Color c) { UIHelper::SetChildrenColor(go, c); });

    Class<UIClickListener>(L, "Core.UIClickListener")
        .Base<Engine::Behaviour>()
        .Function("Get", [](Engine::GameObject* go, PointerCallback cb) {
            return UIClickListener::Get(go, std::move(cb));
        });
    Static(L, "Core.UIDragListener")
        .Function("Get", [](Engine::GameObject* go, PointerCallback start, PointerCallback drag,
                            PointerCallback end, PointerCallback drop) {
            UIDragListener::Get(go, std::move(start), std::move(drag), std::move(end), std::move(drop));
        });
    Class<UIEnterExitListener>(L, "Core.UIEnterExitListener")
        .Base<Engine::Behaviour>()
        .Function("Get",
                  [](Engine::GameObject* go, PointerCallback enter, PointerCallback exit, float delay) {
                      return UIEnterExitListener::Get(go, std::move(enter), std::move(exit), delay);
                  });
    Class<UILongPressListener>(L, "Core.UILongPressListener")
        .Base<Engine::Behaviour>()
        .Function("Get", [](Engine::GameObject* go, std::function<void(bool)> cb, float time, int mode) {
            return UILongPressListener::Get(go, std::move(cb), time, mode);
        });
    Class<UIUpDownListener>(L, "Core.UIUpDownListener")
        .Base<Engine::Behaviour>()
        .Function("Get", [](Engine::GameObject* go, PointerCallback up, PointerCallback down) {
            return UIUpDownListener::Get(go, std::move(up), std::move(down));
        });
    // Filter(text) returns the masked text and whether a listed word was found.
    Static(L, "Core.FilterWordManager").Raw("Filter", FilterText, {{"string"}, "string, boolean"});
}

}  // namespace Core
