#include "script/ScriptRoutine.h"

#include <cstring>
#include <memory>

#include "engine/Log.h"
#include "script/BindingRegistry.h"
#include "script/LuaTraits.h"
#include "script/ObjectHandle.h"
#include "script/ScriptDomain.h"
#include "script/ScriptError.h"

namespace Script {

namespace {
struct RoutineState {
    ScriptRef target;  // a thread, or an enumerator object
    bool isThread = false;
    std::string name = "script routine";
    // An enumerator's Dispose (or IEnumerator.Dispose) runs once, when the routine ends or is
    // stopped; a failure is logged.
    ~RoutineState();
};

// Calls the enumerator's (argument 1) Dispose, when it has one; run as a protected call.
int DisposeEnumerator(lua_State* L) {
    lua_getfield(L, 1, "Dispose");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_getfield(L, 1, "IEnumerator.Dispose");
    }
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 0);
    }
    return 0;
}

RoutineState::~RoutineState() {
    lua_State* L = target.State();
    if (isThread || !L || !ScriptDomain::IsMainThread(L)) {
        return;
    }
    lua_pushcfunction(L, DisposeEnumerator);
    target.Push(L);
    ScriptDomain::CallLogged(L, 1, 0, name + ".Dispose");
}

const char* const kWaits = R"lua(
local Engine = ...
function Engine.WaitForSeconds(s) return {__wait = "seconds", seconds = s} end
function Engine.WaitForSecondsRealtime(s) return {__wait = "realtime", seconds = s} end
function Engine.WaitForEndOfFrame() return {__wait = "endofframe"} end
function Engine.WaitForNextFrame() return {__wait = "nextframe"} end
)lua";

// The wait for the value at index.
Engine::WaitInstruction ToWait(lua_State* L, int index);

bool Step(RoutineState& s, Engine::WaitInstruction& wait) {
    lua_State* main = s.target.State();
    if (!main) {
        return false;
    }
    if (s.isThread) {
        s.target.Push(main);
        lua_State* co = lua_tothread(main, -1);
        lua_pop(main, 1);
        if (!co || (lua_status(co) != LUA_YIELD && lua_gettop(co) == 0)) {
            return false;
        }
        int nres = 0;
        std::exception_ptr error;
        const int status = ScriptDomain::Resume(co, 0, nres, error);
        if (status == LUA_OK) {
            return false;
        }
        if (status != LUA_YIELD) {
            try {
                std::rethrow_exception(error);
            } catch (const ScriptException& e) {
                Engine::Debug::LogError(s.name + ": " + e.ToString());
            } catch (const std::exception& e) {
                Engine::Debug::LogError(s.name + ": " + e.what());
            }
            return false;
        }
        wait = nres > 0 ? ToWait(co, -nres) : Engine::WaitInstruction{Engine::WaitForNextFrame{}};
        lua_pop(co, nres);
        return true;
    }
    // An enumerator object.
    lua_State* L = main;
    const int top = lua_gettop(L);
    s.target.Push(L);
    const int object = lua_gettop(L);
    auto method = [&](const char* plain, const char* qualified) {
        lua_getfield(L, object, plain);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_getfield(L, object, qualified);
        }
    };
    method("MoveNext", "IEnumerator.MoveNext");
    if (!lua_isfunction(L, -1)) {
        Engine::Debug::LogError(s.name + ": the enumerator has no MoveNext method");
        lua_settop(L, top);
        return false;
    }
    lua_pushvalue(L, object);
    if (!ScriptDomain::CallLogged(L, 1, 1, s.name + ".MoveNext")) {
        lua_settop(L, top);
        return false;
    }
    const bool more = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (!more) {
        lua_settop(L, top);
        return false;
    }
    method("Current", "IEnumerator.Current");
    if (lua_isfunction(L, -1)) {  // a getter method
        lua_pushvalue(L, object);
        if (!ScriptDomain::CallLogged(L, 1, 1, s.name + ".Current")) {
            lua_settop(L, top);
            return false;
        }
    }
    wait = ToWait(L, -1);
    lua_settop(L, top);
    return true;
}

Engine::WaitInstruction ToWait(lua_State* L, int index) {
    index = lua_absindex(L, index);
    if (lua_type(L, index) == LUA_TNUMBER) {
        return Engine::WaitForSeconds{static_cast<float>(lua_tonumber(L, index))};
    }
    if (lua_istable(L, index)) {
        lua_getfield(L, index, "__wait");
        const std::string kind = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        lua_getfield(L, index, "seconds");
        const auto seconds = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        if (kind == "seconds") {
            return Engine::WaitForSeconds{seconds};
        }
        if (kind == "realtime") {
            return Engine::WaitForSecondsRealtime{seconds};
        }
        if (kind == "endofframe") {
            return Engine::WaitForEndOfFrame{};
        }
    }
    if (IsObject<Engine::Coroutine>(L, index, false)) {
        // The handle of another routine: wait until it ends.
        return *GetObject<Engine::Coroutine>(L, index, "yield", false);
    }
    return Engine::WaitForNextFrame{};
}

Engine::Routine Run(std::shared_ptr<RoutineState> state) {
    for (;;) {
        Engine::WaitInstruction wait;
        if (!Step(*state, wait)) {
            co_return;
        }
        co_yield std::move(wait);
    }
}
}  // namespace

Engine::Routine ScriptRoutine::FromStack(lua_State* L, int index, const char* fn) {
    index = lua_absindex(L, index);
    auto state = std::make_shared<RoutineState>();
    if (lua_isfunction(L, index)) {
        lua_State* co = lua_newthread(L);
        lua_pushvalue(L, index);
        lua_xmove(L, co, 1);
        state->target = ScriptRef::FromStack(L, -1);
        state->isThread = true;
        lua_pop(L, 1);
    } else if (lua_isthread(L, index)) {
        state->target = ScriptRef::FromStack(L, index);
        state->isThread = true;
    } else if (lua_istable(L, index)) {
        state->target = ScriptRef::FromStack(L, index);
    } else {
        ArgError(L, index, fn, "function or enumerator");
    }
    return Run(std::move(state));
}

void ScriptRoutine::Register(lua_State* L) {
    ScriptDomain::LoadText(L, kWaits, "=[waits]");
    lua_getglobal(L, "Engine");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "Engine");
    }
    lua_call(L, 1, 0);
    for (const char* name : {"WaitForSeconds", "WaitForSecondsRealtime"}) {
        BindingRegistry::Add({"Engine", name, BindingKind::Function, {{"number"}, "table"}});
    }
    for (const char* name : {"WaitForEndOfFrame", "WaitForNextFrame"}) {
        BindingRegistry::Add({"Engine", name, BindingKind::Function, {{}, "table"}});
    }
}

}  // namespace Script
