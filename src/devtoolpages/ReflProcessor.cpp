/*
 * Answers an evaluation request by calling a static script method and turning its result into
 * JSON. Make's processor queues the request for the main thread, where Run sets up a protected Lua
 * call to RunProtected. That function checks the class, the method and the argument names before
 * it invokes anything. The answer travels back through a ReflCall on Run's stack rather than as a
 * Lua return value, and Run restores the Lua stack height on each way out of the call.
 */
#include "devtoolpages/ReflProcessor.h"

#include <lua.hpp>

#include "app/ScriptRuntimeManager.h"
#include "engine/Runtime.h"
#include "script/LuaTraits.h"
#include "script/ScriptClass.h"
#include "script/ScriptDomain.h"
#include "script/ScriptError.h"

namespace QOV::DevTool::Framework {
namespace {

// One call, carried into the protected Lua function below.
struct ReflCall {
    // Borrowed from Run's caller; it only has to last for the protected call.
    const UIEvalRefl* refl = nullptr;
    APIResult answer;
};

APIResult Fail(APICommonError code, const std::string& message) {
    return APIResult::Error(code, message, 0);
}

// Converts one JSON value for the script call and leaves the Lua stack at the height it found.
// JSON null becomes an empty value, the same as an argument left out.
Script::ScriptValue ToArgument(lua_State* L, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return {};
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return value.get<std::int64_t>();
        case Json::value_t::number_float:
            return value.get<double>();
        case Json::value_t::string:
            return value.get<std::string>();
        default: {
            Script::PushJson(L, value);
            // The reference is taken before the pop, so the table stays reachable once it is off
            // the stack.
            Script::ScriptValue table(Script::ScriptRef::FromStack(L, -1));
            lua_pop(L, 1);
            return table;
        }
    }
}

// Runs inside a protected call: Lua errors of the conversions end up as a ScriptException of
// the outer call instead of unwinding through C++ frames unprotected.
int RunProtected(lua_State* L) {
    auto& call = *static_cast<ReflCall*>(lua_touserdata(L, lua_upvalueindex(1)));
    const UIEvalRefl& refl = *call.refl;
    const std::string qualified = refl.type + "." + refl.method;
    if (!Script::ScriptClass::Push(L, refl.type)) {
        call.answer = Fail(APICommonError::NotFound, "script class '" + refl.type + "' not found");
        return 0;
    }
    const auto info = Script::ScriptClass::FindMethod(L, -1, refl.method, -1);
    // The class pushed above is at the top of the stack, which is where the lookup reads it.
    if (!info) {
        call.answer = Fail(APICommonError::NotFound, "script method '" + qualified + "' not found");
        return 0;
    }
    if (!info->isStatic) {
        call.answer = Fail(APICommonError::ParamInvalid, "'" + qualified + "' is not a static method");
        return 0;
    }
    // The function is on top: its parameter names, in order.
    std::vector<std::string> names;
    for (int i = 1; i <= info->paramCount; ++i) {
        // With a null activation record, lua_getlocal reads parameter names from the function at
        // the top and pushes nothing, so the function stays in place for the next round.
        const char* name = lua_getlocal(L, nullptr, i);
        names.emplace_back(name ? name : "");
    }
    // The names are copied by now, so the class and the function can go.
    lua_settop(L, 0);
    // The request reader guarantees an object here.
    const Json& param = refl.param;
    for (const auto& [key, value] : param.items()) {
        // Unknown names are refused before the call, so a misspelt argument does not quietly
        // arrive as nil. For Add(a, b) in Hotfix.Global, a key c gives "'Hotfix.Global.Add(a, b)'
        // has no parameter 'c'".
        if (std::find(names.begin(), names.end(), key) == names.end()) {
            std::string list;
            for (const auto& n : names)
                list += (list.empty() ? "" : ", ") + n;
            call.answer = Fail(APICommonError::ParamInvalid,
                               "'" + qualified + "(" + list + ")' has no parameter '" + key + "'");
            return 0;
        }
    }
    Script::ScriptArgs args;
    // Follows the method's parameter order, not the order of the JSON keys: {"b": 2, "a": 1} is
    // passed as 1, 2.
    for (const auto& name : names) {
        const auto found = param.find(name);
        args.push_back(found != param.end() ? ToArgument(L, *found) : Script::ScriptValue());
    }
    Script::ScriptValue result;
    // Script failures are caught here and become the answer, so the protected call itself still
    // ends normally.
    try {
        result = Core::ScriptRuntimeManager::Invoke(refl.type, refl.method, {}, args);
    } catch (const Script::ScriptException& e) {
        call.answer = Fail(APICommonError::OperationFailed, e.ToString());
        return 0;
    } catch (const std::exception& e) {
        call.answer = Fail(APICommonError::OperationFailed, e.what());
        return 0;
    }
    // ToJson reads from the Lua stack, so the result goes back there first. This is outside the
    // try block: a conversion error leaves through the protected call and is answered by Run.
    result.Push(L);
    call.answer = APIResult::Success(Script::ToJson(L, -1));
    return 0;
}

}  // namespace

APIResult ReflProcessor::Run(const UIEvalRefl& refl) {
    // Checked before the Lua state is fetched, as everything below works on it.
    if (!Core::ScriptRuntimeManager::IsLoaded() || !Script::ScriptDomain::IsOpen())
        return Fail(APICommonError::NotInited, "the script assembly is not loaded");
    lua_State* L = Core::ScriptRuntimeManager::appdomain();
    ReflCall call;
    call.refl = &refl;
    // Taken before the closure is pushed, so resetting to it removes whatever the call left, after
    // success and failure alike.
    const int top = lua_gettop(L);
    // A raw pointer to a local is enough because the call finishes before Run returns.
    lua_pushlightuserdata(L, &call);
    lua_pushcclosure(L, &RunProtected, 1);
    try {
        Script::ScriptDomain::Call(L, 0, 0);
    } catch (const Script::ScriptException& e) {
        lua_settop(L, top);
        return Fail(APICommonError::OperationFailed, e.Message());
    } catch (const std::exception& e) {
        lua_settop(L, top);
        return Fail(APICommonError::OperationFailed, e.what());
    }
    lua_settop(L, top);
    return call.answer;
}

ProcessEvalRefl ReflProcessor::Make(const std::weak_ptr<DevToolService>& service) {
    return [service](const UIEvalRefl& refl, const UIEvalData& data) {
        // Request and data are captured by copy, since the posted function can run after this
        // processor has returned.
        Engine::Runtime::PostToMainThread([service, refl, data] {
            // A request that outlived the tool (destroyed, or a test reset) is dropped unrun.
            auto live = service.lock();
            if (!live) return;
            live->SendEvalResult(data, Run(refl).ToJsonValue());
        });
        return true;
    };
}

}  // namespace QOV::DevTool::Framework
