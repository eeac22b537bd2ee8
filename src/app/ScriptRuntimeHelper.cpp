/*
 * Prepares the Lua state for the hot-fix modules: it registers callback shapes and converters,
 * then binds value types, component calls, logging, exceptions, JSON and the binding table.
 * RegisterAll runs the steps in a fixed order, and ScriptRuntimeManager calls it before the
 * modules define their classes. The Lua C functions in the unnamed namespace read arguments by
 * stack index, report misuse as Lua errors and return the number of results they leave on top.
 * Component calls take one of two routes: script classes live behind a ScriptBehaviourAdaptor,
 * native classes go through function pointers in their ClassInfo.
 */
#include "app/ScriptRuntimeHelper.h"

#include <list>

#include "app/Adapt_IMessage.h"
#include "app/ScriptBindingTable.h"
#include "engine/GameObject.h"
#include "engine/JsonParse.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Texture2D.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/UIEvent.h"
#include "network/JProtocol.h"
#include "network/SocketErrorInfo.h"
#include "script/Binding.h"
#include "script/ScriptAsync.h"
#include "script/ScriptBehaviourAdaptor.h"
#include "script/ScriptClass.h"
#include "script/ScriptDelegate.h"
#include "script/ScriptDomain.h"

namespace Core {

namespace {
using Script::ScriptDelegate;
using Script::ScriptObject;
using Script::ScriptValue;
using Text = const std::string&;
using Msg = Adapt_IMessage*;
using Engine::GameObject;
using Engine::RectTransform;
using Engine::Vector2;
using Engine::Vector3;

// Wrapped in an exception_ptr by TargetObject and never thrown as a C++ exception there; it
// supplies the message of the script error object.
struct NullReference : std::runtime_error {
    NullReference() : std::runtime_error("Object reference not set to an instance of an object") {}
};

// The game object at index 1: a null or destroyed object is a null-reference error.
GameObject* TargetObject(lua_State* L, const char* fn) {
    // A missing argument and nil both count as null. A box is tested for a destroyed object; a
    // value that has no box goes on to GetObject below, together with the function name for its
    // error.
    if (lua_isnoneornil(L, 1) ||
        (Script::Detail::TestBox(L, 1) && Script::Detail::IsDead(Script::Detail::TestBox(L, 1)))) {
        // The error object stays on the stack while its Type is set: the literal goes above it,
        // and setfield at -2 pops the literal into the field. lua_error then raises the object
        // itself and does not return, so GetObject is not reached for a null target.
        Script::ErrorObject::PushNative(L, std::make_exception_ptr(NullReference()));
        lua_pushliteral(L, "NullReferenceException");
        lua_setfield(L, -2, "Type");
        lua_error(L);
    }
    return Script::GetObject<GameObject>(L, 1, fn, false);
}

// Finds the native class record behind a class table, or null when the value is not a table or
// carries no such record. The stack is left as it was found, so callers can go on using fixed
// indexes.
const Script::ClassInfo* NativeClassOf(lua_State* L, int index) {
    if (!lua_istable(L, index)) {
        return nullptr;
    }
    lua_getfield(L, index, "__classinfo");
    auto* info = static_cast<const Script::ClassInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return info;
}

int AddComponent(lua_State* L) {
    const char* fn = "Engine.GameObject.AddComponent";
    GameObject* go = TargetObject(L, fn);
    // With go:AddComponent(T) the object is at index 1 and T at index 2, so exactly two values are
    // expected. Constructor arguments are not accepted.
    if (lua_gettop(L) != 2) {
        return luaL_error(L, "'%s' takes one component class", fn);
    }
    if (Script::ScriptClass::IsClass(L, 2)) {
        auto* adaptor = go->AddComponent<Script::ScriptBehaviourAdaptor>();
        Script::ScriptClass::PushNewObject(L, 2);  // no constructor runs
        // The adaptor is linked to the script object before Create runs, so it already has its
        // instance by then. The object is still on top of the stack afterwards and is the result:
        // script code gets its own object back, not the adaptor.
        adaptor->Link(Script::ScriptRef::FromStack(L, -1));
        adaptor->Create();
        return 1;
    }
    const Script::ClassInfo* info = NativeClassOf(L, 2);
    if (!info) {
        Script::ArgError(L, 2, fn, "component class");
    }
    // A bound class without this pointer is not a component type. Adding it is an error that names
    // the class, whereas GetComponent answers nil for a class it cannot look up.
    if (!info->addComponent) {
        return luaL_error(L, "%s cannot be added as a component", info->name.c_str());
    }
    return info->addComponent(L, go);
}

int GetComponent(lua_State* L) {
    const char* fn = "Engine.GameObject.GetComponent";
    GameObject* go = TargetObject(L, fn);
    if (lua_gettop(L) != 2) {
        return luaL_error(L, "'%s' takes one component class", fn);
    }
    if (Script::ScriptClass::IsClass(L, 2)) {
        // Components are searched in the object's own order and the first match wins. Native
        // components fail the cast and are skipped, as are adaptors already destroyed.
        for (const auto& component : go->components()) {
            auto* adaptor = dynamic_cast<Script::ScriptBehaviourAdaptor*>(component.get());
            if (!adaptor || adaptor->IsDestroyed()) {
                continue;
            }
            adaptor->Instance().Push(L);
            // The stack is now object, T, instance, metatable. On a match the metatable is popped
            // and the instance is returned. The comparison is raw, so no __eq handler can run and
            // a component whose class derives from T does not match.
            if (lua_getmetatable(L, -1) && lua_rawequal(L, -1, 2)) {  // exactly T, not a subclass
                lua_pop(L, 1);
                return 1;
            }
            // lua_getmetatable pushes nothing when there is no metatable, so one or two values may
            // be left over; cutting back to index 2 clears both cases and keeps T where the next
            // round expects it.
            lua_settop(L, 2);
        }
        // Not finding the component is a normal outcome, reported as nil and not as an error.
        lua_pushnil(L);
        return 1;
    }
    const Script::ClassInfo* info = NativeClassOf(L, 2);
    if (!info) {
        Script::ArgError(L, 2, fn, "component class");
    }
    if (!info->getComponent) {
        lua_pushnil(L);
        return 1;
    }
    return info->getComponent(L, go);
}

// The log level is a template argument, so each level becomes a plain lua_CFunction that needs no
// upvalue.
template <void (*Write)(std::string_view)>
int DebugLog(lua_State* L) {
    // Counts arguments, not values: Log(nil) is accepted, while Log() and Log(a, b) raise an
    // error.
    if (lua_gettop(L) != 1) {
        return luaL_error(L, "Debug logging takes one value (got %d)", lua_gettop(L));
    }
    size_t n = 0;
    // Converts a value of any type, using its __tostring when it has one. The length is taken too,
    // so text with embedded zero bytes is copied whole.
    const char* text = luaL_tolstring(L, 1, &n);
    std::string message(text, n);
    // Level 1 starts the trace at the caller; level 0 would put this C function first.
    luaL_traceback(L, L, nullptr, 1);
    message += "\n";
    message += lua_tostring(L, -1);
    Write(message);
    return 0;
}

// Compact JSON with the wire's escapes (ASCII only, \u with upper-case hex).
void WriteJson(std::string& out, const Engine::Json& v) {
    // Recurses once per nesting level and adds no spaces: an object holding an array comes out as
    // {"a":[1,true]}, and empty containers as {} and [].
    switch (v.type()) {
        case Engine::Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) {
                    out += ',';
                }
                first = false;
                // Keys need the same escaping as string values, or non-ASCII text in a key would
                // break the ASCII-only output.
                Network::AppendAsciiJsonString(out, it.key());
                out += ':';
                WriteJson(out, it.value());
            }
            out += '}';
            break;
        }
        case Engine::Json::value_t::array: {
            out += '[';
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i) {
                    out += ',';
                }
                WriteJson(out, v[i]);
            }
            out += ']';
            break;
        }
        case Engine::Json::value_t::string:
            Network::AppendAsciiJsonString(out, v.get_ref<const std::string&>());
            break;
        default:
            // Numbers, booleans and null contain no text to escape, so the library's own output
            // serves.
            out += v.dump();
    }
}

// Exception.new(message [, inner]): an error object script code can raise with error().
int ExceptionNew(lua_State* L) {
    // Tests the exact type, because lua_isstring would also let numbers through.
    if (lua_type(L, 1) != LUA_TSTRING) {
        Script::ArgError(L, 1, "Exception.new", "string");
    }
    Script::ErrorObject::PushMessage(L, lua_tostring(L, 1));
    // The cause may be any value that is not nil; it is stored as it is, without a check that it
    // is an error object.
    if (!lua_isnoneornil(L, 2)) {
        lua_pushvalue(L, 2);
        lua_setfield(L, -2, "InnerException");
    }
    return 1;
}

int JsonEncode(lua_State* L) {
    if (lua_gettop(L) != 1) {
        return luaL_error(L, "'Json.Encode' takes one value");
    }
    // The whole value is converted first and written afterwards, so no partial text reaches the
    // script if the conversion raises an error.
    const Engine::Json value = Script::ToJson(L, 1);
    std::string out;
    WriteJson(out, value);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int JsonDecode(lua_State* L) {
    // A number is refused even though Lua could convert it, and so is a second argument.
    if (lua_type(L, 1) != LUA_TSTRING || lua_gettop(L) != 1) {
        Script::ArgError(L, 1, "Json.Decode", "string");
    }
    size_t n = 0;
    const char* text = lua_tolstring(L, 1, &n);
    std::string error;
    Engine::Json value = Engine::TryParseJson(std::string_view(text, n), error);
    // Bad text is reported as two results, nil and a message, so a script can test for it without
    // pcall. Wrong argument types still raise an error.
    if (value.is_discarded()) {
        lua_pushnil(L);
        lua_pushstring(L, ("not valid JSON: " + error).c_str());
        return 2;
    }
    Script::PushJson(L, value);
    return 1;
}
}  // namespace

// Signatures are template arguments, so the set is fixed when the program is built and no Lua
// state is needed. Text and Msg are the aliases above: void(Text, float) means void(const
// std::string&, float).
void ScriptRuntimeHelper::RegisterDelegates() {
    // Without a result, in this order.
    ScriptDelegate::Register<void(Text, Text, Engine::LogType)>();
    ScriptDelegate::Register<void(ScriptObject)>();
    ScriptDelegate::Register<void(int)>();
    ScriptDelegate::Register<void(Text)>();
    ScriptDelegate::Register<void(float)>();
    ScriptDelegate::Register<void(ScriptValue)>();
    ScriptDelegate::Register<void(std::int64_t)>();
    ScriptDelegate::Register<void(Text, Text)>();
    ScriptDelegate::Register<void(ScriptObject, Text)>();
    ScriptDelegate::Register<void(bool)>();
    ScriptDelegate::Register<void(GameObject*)>();
    ScriptDelegate::Register<void(Engine::PointerEventData&)>();
    ScriptDelegate::Register<void(const std::vector<std::uint8_t>&)>();
    ScriptDelegate::Register<void(const Engine::Json&)>();
    ScriptDelegate::Register<void(GameObject*, int)>();
    ScriptDelegate::Register<void(Engine::Object*)>();
    ScriptDelegate::Register<void(ScriptObject, int)>();
    ScriptDelegate::Register<void(int, bool)>();
    // Integer width is part of the shape, so this one is separate from void(int, bool) above.
    ScriptDelegate::Register<void(std::uint16_t, bool)>();
    ScriptDelegate::Register<void(const Network::SocketErrorInfo&)>();
    ScriptDelegate::Register<void(ScriptObject, Msg)>();
    ScriptDelegate::Register<void(ScriptObject, int, Text)>();
    ScriptDelegate::Register<void(int, int)>();
    ScriptDelegate::Register<void(int, bool, int, int)>();
    ScriptDelegate::Register<void(Text, float)>();
    ScriptDelegate::Register<void(Msg)>();
    ScriptDelegate::Register<void(float, int)>();
    ScriptDelegate::Register<void(int, bool, Msg)>();
    ScriptDelegate::Register<void(int, const std::vector<ScriptObject>&, bool)>();
    ScriptDelegate::Register<void(int, int, int)>();
    ScriptDelegate::Register<void(int, Msg)>();
    ScriptDelegate::Register<void(ScriptObject, Vector2)>();
    ScriptDelegate::Register<void(int, const std::vector<int>&)>();
    // The container type counts as well: a list of int needs its own entry beside the vector.
    ScriptDelegate::Register<void(int, const std::list<int>&)>();
    ScriptDelegate::Register<void(int, ScriptObject)>();
    ScriptDelegate::Register<void(ScriptObject, ScriptObject)>();
    ScriptDelegate::Register<void(bool, int)>();
    ScriptDelegate::Register<void(Vector2, Text)>();
    ScriptDelegate::Register<void(Text, int, RectTransform*)>();
    ScriptDelegate::Register<void(RectTransform*, ScriptObject)>();
    ScriptDelegate::Register<void(Text, int)>();
    ScriptDelegate::Register<void(ScriptObject, bool)>();
    ScriptDelegate::Register<void(Text, Vector3, int)>();
    ScriptDelegate::Register<void(Text, RectTransform*)>();
    ScriptDelegate::Register<void(int, RectTransform*)>();
    ScriptDelegate::Register<void(Vector3)>();
    ScriptDelegate::Register<void(std::shared_ptr<Engine::Texture2D>)>();
    ScriptDelegate::Register<void(int, int, bool)>();
    ScriptDelegate::Register<void(int, Vector3)>();
    // With a result, in this order.
    ScriptDelegate::Register<Msg()>();
    ScriptDelegate::Register<int(ScriptObject, ScriptObject)>();
    ScriptDelegate::Register<bool(ScriptObject, ScriptObject)>();
    ScriptDelegate::Register<int(ScriptObject)>();
    ScriptDelegate::Register<bool(ScriptObject)>();
    ScriptDelegate::Register<bool(int)>();
    ScriptDelegate::Register<bool(float)>();
    ScriptDelegate::Register<bool(Text)>();
    ScriptDelegate::Register<ScriptObject(ScriptObject)>();
    ScriptDelegate::Register<float(int, ScriptObject)>();
}

void ScriptRuntimeHelper::RegisterValueTypeBinders(lua_State* L) {
    Script::ValueTypes::Register(L);
}

void ScriptRuntimeHelper::RegisterDelegateConverters() {
    // The generic shape () is what the no-argument converters are made from.
    ScriptDelegate::Register<void()>();
    // The first template argument is the native callback type and the second the shape it is made
    // from. Apart from void(), the shapes used here come from RegisterDelegates, so that step goes
    // first.
    ScriptDelegate::RegisterConverter<Engine::UIEvent<>::Listener, void()>("engine UI event action");
    ScriptDelegate::RegisterConverter<Engine::UIEvent<bool>::Listener, void(bool)>(
        "engine UI event action<bool>");
    ScriptDelegate::RegisterConverter<Engine::UIEvent<int>::Listener, void(int)>(
        "engine UI event action<int>");
    ScriptDelegate::RegisterConverter<Engine::UIEvent<std::string>::Listener, void(Text)>(
        "engine UI event action<string>");
    ScriptDelegate::RegisterConverter<Engine::UIEvent<float>::Listener, void(float)>(
        "engine UI event action<float>");
    // The predicate and comparison converters rest on the bool(ScriptObject) and int(ScriptObject,
    // ScriptObject) shapes, from the group with a result.
    ScriptDelegate::RegisterConverter<std::function<bool(ScriptObject)>, bool(ScriptObject)>("predicate");
    ScriptDelegate::RegisterConverter<std::function<int(ScriptObject, ScriptObject)>,
                                      int(ScriptObject, ScriptObject)>("comparison");
    ScriptDelegate::RegisterConverter<std::function<void()>, void()>("tween completion callback");
    ScriptDelegate::RegisterConverter<Engine::UIEvent<std::string, int>::Listener, void(Text, int)>(
        "engine UI event action<string, int>");
    ScriptDelegate::RegisterConverter<Engine::LogCallback, void(Text, Text, Engine::LogType)>(
        "engine log callback");
}

void ScriptRuntimeHelper::RegisterBehaviourRedirection(lua_State* L) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, Script::ClassOf<GameObject>());
    // The class may not be bound yet at this step, as the binding table comes last. In that case
    // the nil is dropped, GameObject is bound here with its base, and its table is fetched again.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        Script::Bind::Class<GameObject>(L, "Engine.GameObject").Base<Engine::Object>();
        lua_rawgetp(L, LUA_REGISTRYINDEX, Script::ClassOf<GameObject>());
    }
    lua_getfield(L, -1, "__methods");
    Script::Detail::PushClassTable(L, Script::ClassOf<GameObject>());
    const std::pair<const char*, lua_CFunction> redirected[] = {{"AddComponent", AddComponent},
                                                                {"GetComponent", GetComponent}};
    for (const auto& [name, fn] : redirected) {
        lua_pushcfunction(L, fn);
        lua_pushvalue(L, -1);
        // The stack ends in __methods, class table, fn, fn. At this call -3 is the class table;
        // setfield pops one fn, so on the next line -3 is __methods. The same index thus stores
        // the function in both tables.
        lua_setfield(L, -3, name);
        lua_setfield(L, -3, name);
        // Raw stack writes bypass the Bind helpers, so the entry is added to the binding registry
        // by hand.
        Script::BindingRegistry::Add(
            {"Engine.GameObject", name, Script::BindingKind::Method, {{"table"}, "any"}});
    }
    // Drops the registry table, __methods and the class table, leaving the stack level.
    lua_pop(L, 3);
}

void ScriptRuntimeHelper::RegisterDebugRedirection(lua_State* L) {
    Script::Bind::Static(L, "Engine.Debug")
        .Raw("Log", DebugLog<&Engine::Debug::Log>, {{"any"}, ""})
        .Raw("LogWarning", DebugLog<&Engine::Debug::LogWarning>, {{"any"}, ""})
        .Raw("LogError", DebugLog<&Engine::Debug::LogError>, {{"any"}, ""});
}

void ScriptRuntimeHelper::RegisterCrossBindingAdaptor(lua_State* L) {
    // Stepped routines and behaviours: Engine.Behaviour:StartCoroutine and the component
    // redirection (bound with the engine members); asynchronous methods: Async.Run/Await.
    Script::ScriptAsync::Register(L);
    // Exceptions: the error objects' class, so script code can raise its own with a cause.
    Script::Bind::Static(L, "Exception").Raw("new", ExceptionNew, {{"string", "any"}, "Exception"});
    // The shapes with a Msg parameter were registered in the first step; the type behind that
    // pointer is bound here, before modules run.
    Adapt_IMessage::Register(L);
}

// The listed result of Decode describes success; on bad text it returns a second value, the
// message.
void ScriptRuntimeHelper::RegisterJsonRedirection(lua_State* L) {
    Script::Bind::Static(L, "Json")
        .Raw("Encode", JsonEncode, {{"any"}, "string"})
        .Raw("Decode", JsonDecode, {{"string"}, "any"});
}

void ScriptRuntimeHelper::RegisterBindingTable(lua_State* L) {
    ScriptBindingTable::Register(L);
}

// Keep this order: converters build on the shapes. ScriptRuntimeManager marks the domain as
// prepared after this returns and runs the modules next, so a binding the modules need while
// defining classes must be in place by the end.
void ScriptRuntimeHelper::RegisterAll(lua_State* L) {
    RegisterDelegates();
    RegisterValueTypeBinders(L);
    RegisterDelegateConverters();
    RegisterBehaviourRedirection(L);
    RegisterDebugRedirection(L);
    RegisterCrossBindingAdaptor(L);
    RegisterJsonRedirection(L);
    RegisterBindingTable(L);
}

// ScriptRuntimeManager calls this at quit, after the script's own OnAppQuit and while the domain
// is still open, so script code can use its bindings until then.
void ScriptRuntimeHelper::ReleaseBindingTable(lua_State* L) {
    ScriptBindingTable::Release(L);
}

}  // namespace Core
