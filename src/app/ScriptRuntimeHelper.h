#pragma once
// ScriptRuntimeHelper: the registrations that prepare the script domain for the hot-fix
// assembly, one routine per preparation step (ScriptRuntimeManager runs them in order):
// callback shapes, value-type binders, delegate converters, component and debug-log
// redirections, cross-binding adaptors, JSON redirections and the binding table.
// Main thread only.
#include <lua.hpp>

namespace Core {

class ScriptRuntimeHelper {
public:
    // The 49 callback shapes without a result, then the 10 with one, in order.
    static void RegisterDelegates();
    static void RegisterValueTypeBinders(lua_State* L);
    static void RegisterDelegateConverters();
    // go:AddComponent(T) / go:GetComponent(T) for script classes (behaviour adaptor).
    static void RegisterBehaviourRedirection(lua_State* L);
    // Engine.Debug.Log/LogWarning/LogError(value): "{value}\n{script call stack}".
    static void RegisterDebugRedirection(lua_State* L);
    // Stepped routine, behaviour, asynchronous method, exception and Adapt_IMessage.
    static void RegisterCrossBindingAdaptor(lua_State* L);
    // Json.Encode(value) / Json.Decode(text) over script tables and objects.
    static void RegisterJsonRedirection(lua_State* L);
    // The binding table of the framework's members that script code uses.
    static void RegisterBindingTable(lua_State* L);
    static void ReleaseBindingTable(lua_State* L);
    // Steps 3 to 9 in order (shapes ... binding table).
    static void RegisterAll(lua_State* L);
};

}  // namespace Core
