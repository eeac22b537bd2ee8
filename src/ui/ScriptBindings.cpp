/*
 * Makes the UI layer callable from Lua. RegisterUIScriptBindings goes through the types one after
 * another, and each chain names a script-side class or table and ties its entries to C++ members
 * or to small lambdas. The lambdas stand where a plain member pointer does not fit, as with static
 * functions, overloads and output parameters. Callback signatures are registered along the way for
 * the entries that take or expose C++ callbacks. FilterText stands apart from the chains: it works
 * on the Lua stack itself because it returns two values.
 */
#include "ui/ScriptBindings.h"

#include "engine/RectTransform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Image.h"
#include "script/Binding.h"
#include "script/ScriptAsync.h"
#include "ui/FPSDisplay.h"
#include "ui/FilterWordManager.h"
#include "ui/Guide.h"
#include "ui/Lianji.h"
#include "ui/Lianji2.h"
#include "ui/MonsterEffect.h"
#include "ui/ParticlesOrderSorter.h"
#include "ui/PlayAnimator.h"
#include "ui/Rotate.h"
#include "ui/SkeletonGraphicPlayer.h"
#include "ui/SkillItemEffect.h"
#include "ui/UIClickListener.h"
#include "ui/UIDragListener.h"
#include "ui/UIDragOrScrollListener.h"
#include "ui/UIEnterExitListener.h"
#include "ui/UIHelper.h"
#include "ui/UILongPressListener.h"
#include "ui/UIRoot.h"
#include "ui/UIUpDownListener.h"

namespace Core {

namespace {
// Written against the raw Lua stack to return two results. The hand-written signature in the Raw
// entry at the end of RegisterUIScriptBindings describes it, so a change to the arguments or
// results here has to be made there too.
int FilterText(lua_State* L) {
    const char* fn = "Core.FilterWordManager.Filter";
    const auto text = Script::Traits<std::string_view>::Get(L, 1, fn);
    // Catches extra arguments only; a call with none has already gone through Get for argument 1.
    if (lua_gettop(L) > 1) {
        Script::Detail::TooMany(L, fn, 1, lua_gettop(L));
    }
    bool isContain = false;
    const std::string masked = FilterWordManager::Filter(text, isContain);
    // Passing the size keeps zero bytes inside the text, and Lua makes its own copy, so masked may
    // go out of scope on return.
    lua_pushlstring(L, masked.data(), masked.size());
    lua_pushboolean(L, isContain);
    return 2;
}
}  // namespace

// The quoted names are the scripts' interface: a C++ member can be renamed by changing only its
// pointer here, but a changed string breaks the scripts that use it, so spellings such as
// "isDraging" and "CopyTempLate" have to stay as they are.
void RegisterUIScriptBindings(lua_State* L) {
    using Script::Bind::Class;
    using Script::Bind::Static;
    // This is the signature of PointerCallback, which the click, drag, enter/exit and up/down
    // listeners take in Get.
    Script::ScriptDelegate::Register<void(Engine::PointerEventData&)>();
    // The pointer event script callbacks receive: a copy of the engine's record.
    Class<Engine::PointerEventData>(L, "Engine.PointerEventData")
        .Function("new", [] { return std::make_shared<Engine::PointerEventData>(); })
        .Field("position", &Engine::PointerEventData::position)
        .Field("delta", &Engine::PointerEventData::delta)
        .Field("pressPosition", &Engine::PointerEventData::pressPosition)
        .Field("button", &Engine::PointerEventData::button)
        .Field("clickCount", &Engine::PointerEventData::clickCount)
        .Field("clickTime", &Engine::PointerEventData::clickTime)
        .Field("dragging", &Engine::PointerEventData::dragging)
        .Field("eligibleForClick", &Engine::PointerEventData::eligibleForClick)
        .Field("pointerEnter", &Engine::PointerEventData::pointerEnter)
        .Field("pointerPress", &Engine::PointerEventData::pointerPress)
        .Field("pointerDrag", &Engine::PointerEventData::pointerDrag)
        .Field("pointerCurrentRaycast", &Engine::PointerEventData::pointerCurrentRaycast);
    Script::ScriptDelegate::Register<void(bool)>();

    Class<Engine::Camera>(L, "Engine.Camera").Base<Engine::Behaviour>();
    // InitLayers is the one entry bound to an instance method; the others wrap static functions
    // and need no UIRoot from the script. Width, Height and mousePosition are lambdas that ask
    // again at each call, so no value is frozen at registration.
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
                      // The C++ function reports success by its return value and writes the point
                      // to v2. The optional joins the two, so v2 reaches the script only after
                      // success.
                      if (!UIRoot::World2UI(v3, v2)) {
                          return std::nullopt;
                      }
                      return v2;
                  })
        .Function("UICamera", [] { return UIRoot::UICamera(); })
        .Function("mousePosition", [] { return UIRoot::mousePosition(); });
    // A table of functions without instances. DOFade passes on only whether the C++ call returned
    // something other than null, so a script cannot hold or stop the result through this entry.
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

    // Get is the sole entry of its own: the callback goes in there and, unlike with the drag
    // listener below, no field lets a script read or replace it later.
    Class<UIClickListener>(L, "Core.UIClickListener")
        .Base<Engine::Behaviour>()
        .Function("Get", [](Engine::GameObject* go, PointerCallback cb) {
            return UIClickListener::Get(go, std::move(cb));
        });
    // The listeners' callback fields are public: scripts read and replace them.
    Class<UIDragListener>(L, "Core.UIDragListener")
        .Base<Engine::Behaviour>()
        .Component()
        .Function("Get",
                  [](Engine::GameObject* go, PointerCallback start, PointerCallback drag, PointerCallback end,
                     PointerCallback drop) {
                      // The lambda returns nothing, so a script does not receive the listener from
                      // this call as it does from the other listeners' Get. The four callbacks
                      // share one type, so swapping two would still compile: keep the order start,
                      // drag, end, drop.
                      UIDragListener::Get(go, std::move(start), std::move(drag), std::move(end),
                                          std::move(drop));
                  })
        .Field("onStartDrag", &UIDragListener::onStartDrag)
        .Field("onDrag", &UIDragListener::onDrag)
        .Field("onEndDrag", &UIDragListener::onEndDrag)
        .Field("onDrop", &UIDragListener::onDrop);
    // No Get is bound: a script sets the callback fields on the component itself, with separate
    // start, drag and end callbacks for X and Y. The constants are taken from the C++ class, so
    // their values need no upkeep here.
    Class<UIDragOrScrollListener>(L, "Core.UIDragOrScrollListener")
        .Base<Engine::Behaviour>()
        .Component()
        .Constant("DECIDE_DISTANCE", UIDragOrScrollListener::DECIDE_DISTANCE)
        .Constant("UNDECIDED", UIDragOrScrollListener::UNDECIDED)
        .Constant("HORIZONTAL", UIDragOrScrollListener::HORIZONTAL)
        .Constant("VERTICAL", UIDragOrScrollListener::VERTICAL)
        .Field("isDraging", &UIDragOrScrollListener::isDraging)
        .Property("dragType", &UIDragOrScrollListener::dragType)
        .Field("onClick", &UIDragOrScrollListener::onClick)
        .Field("onStartDragX", &UIDragOrScrollListener::onStartDragX)
        .Field("onDragX", &UIDragOrScrollListener::onDragX)
        .Field("onEndDragX", &UIDragOrScrollListener::onEndDragX)
        .Field("onStartDragY", &UIDragOrScrollListener::onStartDragY)
        .Field("onDragY", &UIDragOrScrollListener::onDragY)
        .Field("onEndDragY", &UIDragOrScrollListener::onEndDragY);
    Class<UIEnterExitListener>(L, "Core.UIEnterExitListener")
        .Base<Engine::Behaviour>()
        .Component()
        .Function("Get",
                  [](Engine::GameObject* go, PointerCallback enter, PointerCallback exit, float delay) {
                      return UIEnterExitListener::Get(go, std::move(enter), std::move(exit), delay);
                  })
        .Field("onEnter", &UIEnterExitListener::onEnter)
        .Field("onExit", &UIEnterExitListener::onExit);
    Class<UILongPressListener>(L, "Core.UILongPressListener")
        .Base<Engine::Behaviour>()
        .Function("Get", [](Engine::GameObject* go, std::function<void(bool)> cb, float time, int mode) {
            return UILongPressListener::Get(go, std::move(cb), time, mode);
        });
    Class<UIUpDownListener>(L, "Core.UIUpDownListener")
        .Base<Engine::Behaviour>()
        .Function("Get", [](Engine::GameObject* go, PointerCallback up, PointerCallback down) {
            // Up comes before down here, and as both have the same type a swap would go unnoticed
            // by the compiler.
            return UIUpDownListener::Get(go, std::move(up), std::move(down));
        });
    // Masks, safe area and guide; presenters on template objects.
    Class<Guide>(L, "Core.Guide")
        .Base<Engine::Behaviour>()
        .Component()
        .MethodOverloads(
            "ResetTarget", [](Guide& g, Engine::RectTransform* target) { g.ResetTarget(target); },
            [](Guide& g) { g.ResetTarget(); })
        .Method("ImgEnabled", &Guide::ImgEnabled);
    Script::ScriptDelegate::Register<void(const std::string&)>();
    Script::ScriptDelegate::Register<void()>();
    Class<SkeletonGraphicPlayer>(L, "Core.SkeletonGraphicPlayer")
        .Base<Engine::Behaviour>()
        .Component()
        .Method("SetSkeletonAsset", &SkeletonGraphicPlayer::SetSkeletonAsset)
        .Method("PlayAnim", &SkeletonGraphicPlayer::PlayAnim)
        .Method("PlayAnimGroup", &SkeletonGraphicPlayer::PlayAnimGroup)
        .Method("SetSkin", &SkeletonGraphicPlayer::SetSkin)
        .Method("Clear", &SkeletonGraphicPlayer::Clear)
        .Property("IsHasSkeleton", &SkeletonGraphicPlayer::IsHasSkeleton)
        .Field("onAnimEvent", &SkeletonGraphicPlayer::onAnimEvent)
        .Field("OnClick", &SkeletonGraphicPlayer::OnClick);
    // UpdateOrder and SetOrder are overloaded in C++, so a plain member pointer would be ambiguous
    // and each lambda picks one form. A sorter with 5 offsets that sorter's renderers by 5, while
    // the numbers 1 and 5 store 5 as the table entry for ZhanChang. The Enum list repeats the C++
    // values by hand and must follow a change to ParticlesOrderType.
    Class<ParticlesOrderSorter>(L, "Core.ParticlesOrderSorter")
        .Base<Engine::Behaviour>()
        .Component()
        // Instance and class-level forms share their names; the arguments tell them apart.
        .MethodOverloads(
            "UpdateOrder", [](ParticlesOrderSorter& s) { s.UpdateOrder(); },
            [](Engine::GameObject* go) { ParticlesOrderSorter::UpdateOrder(go); },
            [](Engine::GameObject* go, int order) { ParticlesOrderSorter::UpdateOrder(go, order); })
        .MethodOverloads(
            "SetOrder", [](ParticlesOrderSorter& s, int order) { s.SetOrder(order); },
            [](int type, int order) {
                // Scripts pass the type as a number. The enum has a fixed 32-bit underlying type,
                // so the cast is also defined for numbers beyond the listed 0 to 3.
                ParticlesOrderSorter::SetOrder(static_cast<ParticlesOrderType>(type), order);
            })
        .Method("Play", &ParticlesOrderSorter::Play)
        .Method("Stop", &ParticlesOrderSorter::Stop)
        .Method("Clear", &ParticlesOrderSorter::Clear)
        .Function(
            "GetOrder",
            [](int type) { return ParticlesOrderSorter::GetOrder(static_cast<ParticlesOrderType>(type)); })
        .Enum("ParticlesOrderType", {{"Auto", 0}, {"ZhanChang", 1}, {"ZhanDouUI", 2}, {"ZHanDouJiNeng", 3}});
    // The argument's type selects the overload: a number is taken as a state's name hash, not as a
    // position in a list, and a string as the state's name.
    Class<PlayAnimator>(L, "Core.PlayAnimator")
        .Base<Engine::Behaviour>()
        .Component()
        .MethodOverloads(
            "Play", [](PlayAnimator& p, int index) { p.Play(index); },
            [](PlayAnimator& p, const std::string& path) { p.Play(path); })
        .Method("Stop", &PlayAnimator::Stop);
    // IsPlaying is a member function bound as a property, so scripts read it like a value. The
    // indices are handed over unchanged: nothing here converts from Lua's habit of counting from
    // 1. The object lists, Type and the collected parts are not bound.
    Class<Lianji>(L, "Core.Lianji")
        .Base<Engine::Behaviour>()
        .Component()
        .Property("IsPlaying", &Lianji::IsPlaying)
        .Method("PlaySameLevelCombo", &Lianji::PlaySameLevelCombo)
        .Method("PlayRepeatCombo", &Lianji::PlayRepeatCombo)
        .Method("ClearAnimator", &Lianji::ClearAnimator)
        .Method("SetXuLiState", &Lianji::SetXuLiState)
        .Method("SetCardEffect", &Lianji::SetCardEffect)
        .Method("SetEnergyTrailEnabled", &Lianji::SetEnergyTrailEnabled)
        .Method("PlayEnergyAnimator", &Lianji::PlayEnergyAnimator)
        .Method("StopEnergyAnimator", &Lianji::StopEnergyAnimator)
        .Method("PlayEnergyEffect", &Lianji::PlayEnergyEffect)
        .Method("StopEnergyEffect", &Lianji::StopEnergyEffect);
    Class<Lianji2>(L, "Core.Lianji2")
        .Base<Engine::Behaviour>()
        .Component()
        .Method("SetBaoQi", &Lianji2::SetBaoQi)
        .Method("PlayAnimator", &Lianji2::PlayAnimator)
        .Method("StopAnimator", &Lianji2::StopAnimator)
        .Method("SetTrailEnabled", &Lianji2::SetTrailEnabled)
        .Method("SetBoom", &Lianji2::SetBoom);
    // Update adds to this angle and writes it back, so a script that changes it turns the object
    // from the next update on; a value set before Start is replaced by the object's own angles.
    Class<Rotate>(L, "Core.Rotate").Base<Engine::Behaviour>().Component().Field("angle", &Rotate::angle);
    Class<FPSDisplay>(L, "Core.FPSDisplay")
        .Base<Engine::Behaviour>()
        .Component()
        .Field("deltaTime", &FPSDisplay::deltaTime);
    // The vector member is the whole interface here, as the class has no methods of its own for
    // scripts to call.
    Class<MonsterEffect>(L, "Core.MonsterEffect")
        .Base<Engine::Behaviour>()
        .Component()
        .Field("Effect", &MonsterEffect::Effect);
    Class<SkillItemEffect>(L, "Core.SkillItemEffect")
        .Base<Engine::Behaviour>()
        .Component()
        .Field("Effect", &SkillItemEffect::Effect)
        .Field("InterfaceEffect", &SkillItemEffect::InterfaceEffect);
    // Filter(text) returns the masked text and whether a listed word was found.
    Static(L, "Core.FilterWordManager").Raw("Filter", FilterText, {{"string"}, "string, boolean"});
}

}  // namespace Core
