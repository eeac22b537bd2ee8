/*
 * Makes the engine's classes and static functions callable from Lua through one call to Register.
 * Classes are bound base first, so each Base names a class already bound, and most members forward
 * straight to C++ or through a small lambda. The events of buttons, sliders and input fields cross
 * as wrapper objects that find their control again on each use and throw when it is gone.
 * StartCoroutine alone is a hand-written Lua function, so Register itself puts it into the
 * Behaviour method table and the BindingRegistry.
 */
#include "script/EngineBindings.h"

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "script/Binding.h"
#include "script/ScriptBehaviourAdaptor.h"
#include "script/ScriptDelegate.h"
#include "script/ScriptRoutine.h"

namespace Script {

namespace {
// A button's click event, held through a weak handle of its button.
struct ClickEvent {
    // A Ref and not a pointer: a script may keep the event object longer than the button exists,
    // and a plain pointer would then dangle.
    Engine::Ref<Engine::Button> button;
    Engine::Button& Get() const {
        // Tested on each use and not when the event is handed out, because the button can be
        // destroyed between the two.
        if (!button) {
            throw std::runtime_error("attempt to use a destroyed Button");
        }
        return *button.Get();
    }
};

// A slider's value event and an input field's end-of-edit event, held like ClickEvent.
struct SliderEvent {
    Engine::Ref<Engine::Slider> slider;
    Engine::Slider& Get() const {
        if (!slider) {
            throw std::runtime_error("attempt to use a destroyed Slider");
        }
        return *slider.Get();
    }
};
struct EndEditEvent {
    Engine::Ref<Engine::InputField> field;
    Engine::InputField& Get() const {
        if (!field) {
            throw std::runtime_error("attempt to use a destroyed InputField");
        }
        return *field.Get();
    }
};

// An enum member set from its number; a number outside 0..last is a script error.
template <class E>
E EnumFrom(int value, int last, const char* member) {
    // last is inclusive and must be the highest number of E, whose members must run from 0 without
    // gaps. With last 3, a value of 3 is cast and 4 throws "Text.fontStyle: 4 is not one of 0..3".
    if (value < 0 || value > last) {
        throw std::runtime_error(std::string(member) + ": " + std::to_string(value) + " is not one of 0.." +
                                 std::to_string(last));
    }
    return static_cast<E>(value);
}

int StartCoroutine(lua_State* L) {
    const char* name = "Engine.Behaviour.StartCoroutine";
    auto* self = GetObject<Engine::Behaviour>(L, 1, name, false);
    // The behaviour counts as an argument: b:StartCoroutine(f) gives a top of 2 and passes,
    // b:StartCoroutine(f, 1) gives 3 and is reported.
    if (lua_gettop(L) > 2) {
        Detail::TooMany(L, name, 2, lua_gettop(L));
    }
    Engine::Routine routine = ScriptRoutine::FromStack(L, 2, name);
    // The handle goes out as a shared pointer because Behaviour.StopCoroutine takes a
    // std::shared_ptr<Coroutine> back from the script.
    PushShared<Engine::Coroutine>(
        L, std::make_shared<Engine::Coroutine>(self->StartCoroutine(std::move(routine))));
    return 1;
}
}  // namespace

// Keep base classes above the classes that name them in Base, and Behaviour above the block that
// looks up its method table. Property types are freer: Component.transform is bound before
// Transform is.
void EngineBindings::Register(lua_State* L) {
    using namespace Engine;
    // Destroy and DontDestroyOnLoad are bound with Function, not Method, so they take their object
    // as an ordinary argument: Engine.Object.Destroy(o).
    Bind::Class<Object>(L, "Engine.Object")
        .Method("GetInstanceID", &Object::GetInstanceID)
        .Function("Destroy", [](Object* o) { Object::Destroy(o); })
        .Function("DontDestroyOnLoad", [](Object* o) { Object::DontDestroyOnLoad(o); });
    // A Property with one accessor has only a getter, so scripts cannot assign these three.
    // GameObject.name has a setter, so renaming goes through c.gameObject.name.
    Bind::Class<Component>(L, "Engine.Component")
        .Base<Object>()
        .Property("gameObject", &Component::gameObject)
        .Property("transform", &Component::transform)
        .Property("name", [](Component& c) { return c.name(); });
    // parent has no setter; reparenting goes through SetParent, whose two forms are told apart by
    // their arguments. A pointer parameter accepts nil, so t:SetParent(nil) reaches C++ with a
    // null parent.
    Bind::Class<Transform>(L, "Engine.Transform")
        .Base<Component>()
        .Property("parent", &Transform::parent)
        .Property("childCount", &Transform::childCount)
        .Property("localPosition", &Transform::localPosition, &Transform::SetLocalPosition)
        .Property("position", &Transform::position, &Transform::SetPosition)
        .Property("localScale", &Transform::localScale, &Transform::SetLocalScale)
        .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::SetLocalEulerAngles)
        .MethodOverloads(
            "SetParent", [](Transform& t, Transform* parent) { t.SetParent(parent); },
            [](Transform& t, Transform* parent, bool worldPositionStays) {
                // Only this form states worldPositionStays. The one-argument form leaves it to the
                // C++ call, so merging the two would mean choosing a value here.
                t.SetParent(parent, worldPositionStays);
            })
        .Method("GetChild", &Transform::GetChild)
        .Method("Find", [](Transform& t, const std::string& path) { return t.Find(path); })
        .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
        .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
        .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
        .Method("SetAsLastSibling", &Transform::SetAsLastSibling);
    // Field reads and writes the data member directly, with no setter in between, while rect has a
    // getter alone and so cannot be assigned.
    Bind::Class<RectTransform>(L, "Engine.RectTransform")
        .Base<Transform>()
        .Field("anchorMin", &RectTransform::anchorMin)
        .Field("anchorMax", &RectTransform::anchorMax)
        .Field("pivot", &RectTransform::pivot)
        .Field("anchoredPosition", &RectTransform::anchoredPosition)
        .Field("sizeDelta", &RectTransform::sizeDelta)
        .Property("rect", &RectTransform::rect);
    // new picks its overload by the arguments: none, or a name. activeSelf and activeInHierarchy
    // are getters, so a script changes the state through SetActive.
    Bind::Class<GameObject>(L, "Engine.GameObject")
        .Base<Object>()
        .Overloads(
            "new", [] { return GameObject::Create(); },
            [](const std::string& name) { return GameObject::Create(name); })
        .Function("CreateUI", [](const std::string& name,
                                 GameObject* parent) { return GameObject::CreateUI(name, parent); })
        .Function("Find", [](const std::string& name) { return GameObject::Find(name); })
        .Property("name", &GameObject::name, [](GameObject& g, const std::string& name) { g.SetName(name); })
        .Property("transform", &GameObject::transform)
        .Property("activeSelf", &GameObject::activeSelf)
        .Property("activeInHierarchy", &GameObject::activeInHierarchy)
        .Field("layer", &GameObject::layer)
        .Field("tag", &GameObject::tag)
        .Method("SetActive", &GameObject::SetActive);
    Bind::Class<Behaviour>(L, "Engine.Behaviour")
        .Base<Component>()
        .Property("enabled", &Behaviour::enabled, &Behaviour::SetEnabled)
        .Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled)
        .Method("StopCoroutine",
                [](Behaviour& b, const std::shared_ptr<Coroutine>& c) {
                    // An empty handle makes the call do nothing; dereferencing an empty shared
                    // pointer would be undefined behaviour.
                    if (c) {
                        b.StopCoroutine(*c);
                    }
                })
        .Method("StopAllCoroutines", &Behaviour::StopAllCoroutines);
    Bind::Class<ScriptBehaviourAdaptor>(L, "Engine.ScriptBehaviour")
        .Base<Behaviour>()
        .Property("instance", [](ScriptBehaviourAdaptor& a) { return a.Instance(); });
    Bind::Class<Coroutine>(L, "Engine.Coroutine").Property("IsRunning", &Coroutine::IsRunning);
    // StartCoroutine takes a script routine (function or enumerator), checked by the adaptor.
    lua_rawgetp(L, LUA_REGISTRYINDEX, ClassOf<Behaviour>());
    // The table fetched above is stored under the pointer ClassOf returns, so Behaviour must be
    // bound by now. __methods ends up on top of it.
    lua_getfield(L, -1, "__methods");
    // Upvalue 1 holds the qualified name: ErrorObject::PushNative copies a string found there into
    // TargetSite.
    lua_pushstring(L, "Engine.Behaviour.StartCoroutine");
    lua_pushcclosure(L, StartCoroutine, 1);
    lua_setfield(L, -2, "StartCoroutine");
    lua_pop(L, 2);
    // A function set by hand does not pass through Bind, so its record is added here; without it
    // the stubs and the bound-members check would miss StartCoroutine.
    BindingRegistry::Add(
        {"Engine.Behaviour", "StartCoroutine", BindingKind::Method, {{"function"}, "Coroutine"}});
    ScriptRoutine::Register(L);

    Bind::Static(L, "Engine.Time")
        .StaticProperty("deltaTime", &Time::deltaTime)
        .StaticProperty("unscaledDeltaTime", &Time::unscaledDeltaTime)
        .StaticProperty("timeScale", &Time::timeScale, &Time::SetTimeScale)
        .StaticProperty("frameCount", &Time::frameCount)
        .StaticProperty("time", &Time::time)
        .StaticProperty("realtimeSinceStartup", &Time::realtimeSinceStartup);
    // Keys cross as plain integers and are cast to KeyCode, so a script passes the enumerator's
    // number.
    Bind::Static(L, "Engine.Input")
        .Function("GetKeyDown", [](int key) { return Input::GetKeyDown(static_cast<KeyCode>(key)); })
        .Function("GetKey", [](int key) { return Input::GetKey(static_cast<KeyCode>(key)); })
        .Function("GetKeyUp", [](int key) { return Input::GetKeyUp(static_cast<KeyCode>(key)); })
        .Function("GetMouseButton", &Input::GetMouseButton)
        .Function("GetMouseButtonDown", &Input::GetMouseButtonDown)
        .Function("GetMouseButtonUp", &Input::GetMouseButtonUp)
        .StaticProperty("mousePosition", &Input::mousePosition)
        .StaticProperty("anyKeyDown", &Input::anyKeyDown)
        .StaticProperty("inputString", [] { return Input::inputString(); });
    // Text arguments must be Lua strings, as numbers are not converted: SetString("n", 5) is an
    // argument error. GetString needs its fallback too, since a missing one fails the same check.
    Bind::Static(L, "Engine.PlayerPrefs")
        .Function("GetString",
                  [](const std::string& key, const std::string& fallback) {
                      return PlayerPrefs::GetString(key, fallback);
                  })
        .Function("SetString", [](const std::string& key,
                                  const std::string& value) { PlayerPrefs::SetString(key, value); })
        .Function("HasKey", [](const std::string& key) { return PlayerPrefs::HasKey(key); });
    Bind::Static(L, "Engine.Screen")
        .StaticProperty("width", &Screen::width)
        .StaticProperty("height", &Screen::height)
        .StaticProperty("safeArea", &Screen::safeArea);
    Bind::Static(L, "Engine.Application")
        .StaticProperty("persistentDataPath", &Application::persistentDataPath)
        .StaticProperty("version", &Application::version);

    Bind::Class<Graphic>(L, "Engine.UI.Graphic")
        .Base<Behaviour>()
        .Field("color", &Graphic::color)
        .Field("raycastTarget", &Graphic::raycastTarget)
        .Property("rectTransform", &Graphic::rectTransform)
        .Method("SetAlpha", &Graphic::SetAlpha);
    // The enum members go through int and EnumFrom because the enum traits cast an integer without
    // a range check; bound as plain fields they would accept 99.
    Bind::Class<Text>(L, "Engine.UI.Text")
        .Base<Graphic>()
        .Component()
        .Field("text", &Text::text)
        .Field("fontSize", &Text::fontSize)
        .Field("font", &Text::font)
        // Enums as their numbers. TextAnchor: 0 upper left ... 4 middle centre ... 8 lower right.
        .Property(
            "alignment", [](Text& t) { return static_cast<int>(t.alignment); },
            [](Text& t, int anchor) { t.alignment = EnumFrom<TextAnchor>(anchor, 8, "Text.alignment"); })
        // FontStyle: 0 Normal, 1 Bold, 2 Italic, 3 BoldAndItalic.
        .Property(
            "fontStyle", [](Text& t) { return static_cast<int>(t.fontStyle); },
            [](Text& t, int style) { t.fontStyle = EnumFrom<FontStyle>(style, 3, "Text.fontStyle"); })
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("supportRichText", &Text::supportRichText)
        .Field("resizeTextForBestFit", &Text::resizeTextForBestFit)
        .Field("resizeTextMinSize", &Text::resizeTextMinSize)
        .Field("resizeTextMaxSize", &Text::resizeTextMaxSize)
        // HorizontalWrapMode: 0 Wrap, 1 Overflow; VerticalWrapMode: 0 Truncate, 1 Overflow.
        .Property(
            "horizontalOverflow", [](Text& t) { return static_cast<int>(t.horizontalOverflow); },
            [](Text& t, int mode) {
                // EnumFrom runs before the assignment, so a rejected number leaves the old mode in
                // place.
                t.horizontalOverflow = EnumFrom<HorizontalWrapMode>(mode, 1, "Text.horizontalOverflow");
            })
        .Property(
            "verticalOverflow", [](Text& t) { return static_cast<int>(t.verticalOverflow); },
            [](Text& t, int mode) {
                t.verticalOverflow = EnumFrom<VerticalWrapMode>(mode, 1, "Text.verticalOverflow");
            });
    Bind::Class<Image>(L, "Engine.UI.Image")
        .Base<Graphic>()
        .Component()
        .Field("sprite", &Image::sprite)
        .Field("preserveAspect", &Image::preserveAspect)
        // Image.Type as its number: 0 Simple, 1 Sliced, 2 Tiled, 3 Filled.
        .Property(
            "type", [](Image& i) { return static_cast<int>(i.type); },
            [](Image& i, int type) {
                // A number outside 0..3 is ignored without an error: i.type = 4 keeps the old
                // type, where the Text setters would throw.
                if (type >= 0 && type <= 3) i.type = static_cast<Image::Type>(type);
            });
    Bind::Class<RawImage>(L, "Engine.UI.RawImage")
        .Base<Graphic>()
        .Component()
        .Field("texture", &RawImage::texture);
    // Script functions become native callbacks through registered shapes, so these two must match
    // the std::function parameters of the AddListener bindings below: float for Slider, text for
    // InputField.
    ScriptDelegate::Register<void(float)>();
    ScriptDelegate::Register<void(const std::string&)>();
    // fillRect and handleRect are held as Ref, so the getters unwrap them to a pointer. Each read
    // of onValueChanged makes a new SliderEvent; the listeners belong to the slider, so dropping
    // the wrapper loses none.
    Bind::Class<Slider>(L, "Engine.UI.Slider")
        .Base<Behaviour>()
        .Component()
        .Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Field("wholeNumbers", &Slider::wholeNumbers)
        .Field("interactable", &Slider::interactable)
        .Property(
            "fillRect", [](Slider& s) { return s.fillRect.Get(); },
            [](Slider& s, RectTransform* r) { s.fillRect = r; })
        .Property(
            "handleRect", [](Slider& s) { return s.handleRect.Get(); },
            [](Slider& s, RectTransform* r) { s.handleRect = r; })
        .Property("value", &Slider::value, &Slider::SetValue)
        .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify)
        .Property("onValueChanged",
                  [](Slider& s) { return std::make_shared<SliderEvent>(SliderEvent{Ref<Slider>(&s)}); });
    Bind::Class<SliderEvent>(L, "Engine.UI.SliderEvent")
        .Method("AddListener",
                [](SliderEvent& e, std::function<void(float)> listener) {
                    return e.Get().onValueChanged.AddListener(std::move(listener));
                })
        .Method("RemoveAllListeners", [](SliderEvent& e) { e.Get().onValueChanged.RemoveAllListeners(); });
    Bind::Class<InputField>(L, "Engine.UI.InputField")
        .Base<Behaviour>()
        .Component()
        .Field("characterLimit", &InputField::characterLimit)
        .Field("interactable", &InputField::interactable)
        .Property("text", &InputField::text, [](InputField& f, const std::string& t) { f.SetText(t); })
        .Property("isFocused", &InputField::isFocused)
        .Property(
            "textComponent", [](InputField& f) { return f.textComponent.Get(); },
            [](InputField& f, Text* t) { f.textComponent = t; })
        .Property(
            "placeholder", [](InputField& f) { return f.placeholder.Get(); },
            [](InputField& f, Text* t) { f.placeholder = t; })
        .Property("onEndEdit", [](InputField& f) {
            // The wrapper stores the field's handle and not the address of onEndEdit, which lies
            // inside the field and would dangle once that is destroyed.
            return std::make_shared<EndEditEvent>(EndEditEvent{Ref<InputField>(&f)});
        });
    Bind::Class<EndEditEvent>(L, "Engine.UI.InputFieldEndEditEvent")
        .Method("AddListener",
                [](EndEditEvent& e, std::function<void(const std::string&)> listener) {
                    return e.Get().onEndEdit.AddListener(std::move(listener));
                })
        .Method("RemoveAllListeners", [](EndEditEvent& e) { e.Get().onEndEdit.RemoveAllListeners(); });
    Bind::Class<Button>(L, "Engine.UI.Button")
        .Base<Behaviour>()
        .Component()
        .Field("interactable", &Button::interactable)
        .Property("onClick",
                  [](Button& b) { return std::make_shared<ClickEvent>(ClickEvent{Ref<Button>(&b)}); });
    // Listeners are removed by integer id and not by function, because std::function objects
    // cannot be compared with each other.
    Bind::Class<ClickEvent>(L, "Engine.UI.ButtonClickedEvent")
        .Method("AddListener",
                [](ClickEvent& e, std::function<void()> listener) {
                    return e.Get().onClick.AddListener(std::move(listener));
                })
        .Method("RemoveListener", [](ClickEvent& e, int id) { e.Get().onClick.RemoveListener(id); })
        .Method("RemoveAllListeners", [](ClickEvent& e) { e.Get().onClick.RemoveAllListeners(); })
        .Method("Invoke", [](ClickEvent& e) { e.Get().onClick.Invoke(); });
}

}  // namespace Script
