/*
 * Finds script methods by name and parameter count and calls them on a script object over the Lua
 * stack. Invoke fills the method table on first use, GetMethod turns the chosen entry into a
 * cached reference, and the method, the instance and the arguments are then pushed in that order.
 */
#include "app/AdaptHelper.h"

#include <stdexcept>

#include "script/ScriptClass.h"
#include "script/ScriptDomain.h"

namespace Core {

// The result refers into m, so it lives as long as the entry. A cached entry ignores type, so one
// entry must serve one class only.
const Script::ScriptRef& AdaptHelper::GetMethod(const Script::ScriptRef& type, AdaptMethod& m) {
    if (m.Method.IsValid()) {
        return m.Method;
    }
    lua_State* L = type.State();
    if (!L) {
        throw std::runtime_error("the script domain is closed");
    }
    const int top = lua_gettop(L);
    type.Push(L);
    const std::string fullName = Script::ScriptClass::FullName(L, -1);
    if (Script::ScriptClass::FindMethod(L, -1, m.Name, m.ParamCount)) {
        m.Method = Script::ScriptRef::FromStack(L, -1);
        lua_settop(L, top);
        return m.Method;
    }
    // The class must still be on top here, so a failed lookup may leave nothing above it.
    const std::string nativeBase = Script::ScriptClass::FirstNativeBase(L, -1);
    lua_settop(L, top);
    throw std::runtime_error("can't find the method: " + fullName + "." + m.Name + ":" + nativeBase +
                             ", paramCount=" + std::to_string(m.ParamCount));
}

MyAdaptor::MyAdaptor(Script::ScriptObject instance) : _instance(std::move(instance)) {
    _appdomain = _instance.State();
    if (_appdomain) {
        _instance.Push(_appdomain);
        // Without a class _type stays empty, and Invoke refuses to run.
        if (Script::ScriptClass::PushClassOf(_appdomain, -1)) {
            _type = Script::ScriptRef::FromStack(_appdomain, -1);
            lua_pop(_appdomain, 1);
        }
        lua_pop(_appdomain, 1);
    }
}

Script::ScriptValue MyAdaptor::Invoke(int index, const Script::ScriptArgs& p) {
    return Invoke(index, [&p](lua_State* L) {
        for (const auto& v : p) {
            v.Push(L);
        }
        return static_cast<int>(p.size());
    });
}

Script::ScriptValue MyAdaptor::Invoke(int index, const std::function<int(lua_State*)>& pushArgs) {
    if (_methods.empty()) {
        _methods = GetAdaptMethods();
    }
    if (index < 0 || index >= static_cast<int>(_methods.size())) {
        throw std::out_of_range("adaptor method index " + std::to_string(index));
    }
    if (!_type.IsValid()) {
        throw std::runtime_error("the adaptor's script object has no script class");
    }
    const Script::ScriptRef& method = AdaptHelper::GetMethod(_type, _methods[static_cast<size_t>(index)]);
    lua_State* L = method.State();
    const int top = lua_gettop(L);
    method.Push(L);
    _instance.Push(L);
    const int n = pushArgs(L);
    try {
        // The instance counts as the first argument: one pushed argument makes 2.
        Script::ScriptDomain::Call(L, n + 1, 1);
    } catch (...) {
        lua_settop(L, top);
        throw;
    }
    // Taken before the stack is cut back, which drops the result's slot.
    Script::ScriptValue result = Script::ScriptValue::FromStack(L, -1);
    lua_settop(L, top);
    return result;
}

}  // namespace Core
