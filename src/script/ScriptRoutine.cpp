/*
 * Lets Lua code run as engine routines. ScriptEnumerator wraps a function, a coroutine or an
 * enumerator table; Run, a C++ coroutine, calls its MoveNext and yields Current until MoveNext
 * returns false. Each MoveNext goes through Step, which resumes the Lua thread or calls the
 * table's own MoveNext and Current, and ToWait turns the value it got into an engine wait. A
 * script error during a step is logged and ends the routine. Register adds the wait functions
 * whose tagged tables ToWait understands.
 */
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

struct ScriptEnumerator::State {
    ScriptRef target;    // a thread, or an enumerator object
    ScriptRef function;  // the function a thread runs, when the routine was made from one
    bool isThread = false;
    bool disposed = false;
    std::string name = "script routine";
    Engine::WaitInstruction current;
    // An enumerator's Dispose (or IEnumerator.Dispose) runs once, when the routine ends or is
    // stopped (or at an explicit Dispose); a failure is logged.
    void Dispose();
    // Dropping the last owner of an enumerator also disposes it, so a routine stopped halfway
    // still gets its cleanup.
    ~State() { Dispose(); }
};

namespace {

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

// Calls the enumerator's (argument 1) Reset, or IEnumerator.Reset; an error when it has none.
int ResetEnumerator(lua_State* L) {
    lua_getfield(L, 1, "Reset");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_getfield(L, 1, "IEnumerator.Reset");
    }
    if (!lua_isfunction(L, -1)) {
        // Unlike a missing Dispose this is an error: CallLogged logs it and
        // ScriptEnumerator::Reset returns false.
        return luaL_error(L, "the enumerator has no Reset method");
    }
    lua_pushvalue(L, 1);
    lua_call(L, 1, 0);
    return 0;
}
}  // namespace

void ScriptEnumerator::State::Dispose() {
    lua_State* L = target.State();
    // Lua threads have no Dispose to call, and a closed state or a foreign thread rules the call
    // out. These returns leave disposed unset, so a later call on the main thread can still do the
    // work.
    if (disposed || isThread || !L || !ScriptDomain::IsMainThread(L)) {
        return;
    }
    // Set before the call, so that a script Dispose that leads back here does not run a second
    // time.
    disposed = true;
    lua_pushcfunction(L, DisposeEnumerator);
    target.Push(L);
    ScriptDomain::CallLogged(L, 1, 0, name + ".Dispose");
}

namespace {

// Each function returns a plain table tagged with __wait: Engine.WaitForSeconds(2) gives {__wait =
// "seconds", seconds = 2}. The tags must match the strings compared in ToWait.
const char* const kWaits = R"lua(
local Engine = ...
function Engine.WaitForSeconds(s) return {__wait = "seconds", seconds = s} end
function Engine.WaitForSecondsRealtime(s) return {__wait = "realtime", seconds = s} end
function Engine.WaitForEndOfFrame() return {__wait = "endofframe"} end
function Engine.WaitForNextFrame() return {__wait = "nextframe"} end
)lua";

// The wait for the value at index.
Engine::WaitInstruction ToWait(lua_State* L, int index);

// Advances the routine by one step. Returns false when it has ended, failed or lost its state;
// wait is written only when true is returned.
bool Step(ScriptEnumerator::State& s, Engine::WaitInstruction& wait) {
    lua_State* main = s.target.State();
    if (!main) {
        return false;
    }
    if (s.isThread) {
        s.target.Push(main);
        lua_State* co = lua_tothread(main, -1);
        lua_pop(main, 1);
        // A new coroutine also has status LUA_OK but holds its function on the stack; LUA_OK with
        // an empty stack means there is nothing to run.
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
            // Rethrown to get at its type: a ScriptException adds the script traceback to the log,
            // other exceptions only have what().
            try {
                std::rethrow_exception(error);
            } catch (const ScriptException& e) {
                Engine::Debug::LogError(s.name + ": " + e.ToString());
            } catch (const std::exception& e) {
                Engine::Debug::LogError(s.name + ": " + e.what());
            }
            return false;
        }
        // The yielded values are the top nres of the coroutine's stack, so -nres is the first:
        // yield(0.5, "x") gives nres 2 and reads 0.5 at -2. A bare yield waits for the next frame.
        wait = nres > 0 ? ToWait(co, -nres) : Engine::WaitInstruction{Engine::WaitForNextFrame{}};
        // Lua requires the yielded values to be removed before the coroutine is resumed again.
        lua_pop(co, nres);
        return true;
    }
    // An enumerator object.
    lua_State* L = main;
    const int top = lua_gettop(L);
    s.target.Push(L);
    const int object = lua_gettop(L);
    // Leaves the plain member on top, or the qualified one when the plain is nil; the result may
    // still be nil, so callers check its type.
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
    // On top is either the plain Current field or what its getter returned.
    wait = ToWait(L, -1);
    lua_settop(L, top);
    return true;
}

// Values it does not recognise, such as nil or a table with another tag, become a wait for the
// next frame instead of an error.
Engine::WaitInstruction ToWait(lua_State* L, int index) {
    index = lua_absindex(L, index);
    // lua_type rather than lua_isnumber, which would also accept numeric strings: 0.5 waits half a
    // second, "0.5" does not.
    if (lua_type(L, index) == LUA_TNUMBER) {
        return Engine::WaitForSeconds{static_cast<float>(lua_tonumber(L, index))};
    }
    if (lua_istable(L, index)) {
        lua_getfield(L, index, "__wait");
        // lua_tostring gives null for a missing tag, and a std::string must not be built from
        // null.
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

// A new coroutine running the function at index, as the routine's target.
void StartThread(lua_State* L, int index, ScriptEnumerator::State& state) {
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, index);
    lua_xmove(L, co, 1);
    state.target = ScriptRef::FromStack(L, -1);
    lua_pop(L, 1);
}

// The shared pointer is taken by value, so the coroutine frame shares ownership of the enumerator
// for as long as the routine exists.
Engine::Routine Run(std::shared_ptr<ScriptEnumerator> enumerator) {
    while (enumerator->MoveNext()) {
        co_yield enumerator->Current();
    }
}
}  // namespace

ScriptEnumerator::ScriptEnumerator() : m_state(std::make_unique<State>()) {}
// Defined here because destroying m_state needs the complete State type.
ScriptEnumerator::~ScriptEnumerator() = default;

std::shared_ptr<ScriptEnumerator> ScriptEnumerator::FromStack(lua_State* L, int index, const char* fn) {
    index = lua_absindex(L, index);
    std::shared_ptr<ScriptEnumerator> enumerator(new ScriptEnumerator());
    State& state = *enumerator->m_state;
    if (lua_isfunction(L, index)) {
        // Kept beside the thread so that Reset can start the function again; a coroutine passed in
        // directly has none.
        state.function = ScriptRef::FromStack(L, index);
        StartThread(L, index, state);
        state.isThread = true;
    } else if (lua_isthread(L, index)) {
        state.target = ScriptRef::FromStack(L, index);
        state.isThread = true;
    } else if (lua_istable(L, index)) {
        state.target = ScriptRef::FromStack(L, index);
    } else {
        ArgError(L, index, fn, "function or enumerator");
    }
    return enumerator;
}

bool ScriptEnumerator::MoveNext() {
    // Cleared first, so that after the last step Current gives a next-frame wait and not the
    // previous one.
    m_state->current = Engine::WaitForNextFrame{};
    return Step(*m_state, m_state->current);
}

const Engine::WaitInstruction& ScriptEnumerator::Current() const {
    return m_state->current;
}

// An enumerator table resets itself, while a routine made from a function gets a new coroutine
// that starts from the top and replaces the old target. A finished or half-run Lua coroutine
// cannot be rewound, hence the error for one passed in directly.
bool ScriptEnumerator::Reset() {
    State& s = *m_state;
    lua_State* L = s.target.State();
    if (!L) {
        return false;
    }
    s.current = Engine::WaitForNextFrame{};
    if (!s.isThread) {
        lua_pushcfunction(L, ResetEnumerator);
        s.target.Push(L);
        return ScriptDomain::CallLogged(L, 1, 0, s.name + ".Reset");
    }
    if (!s.function.IsValid()) {
        Engine::Debug::LogError(s.name + ": a routine started from a coroutine cannot start again");
        return false;
    }
    s.function.Push(L);
    StartThread(L, lua_gettop(L), s);
    lua_pop(L, 1);
    return true;
}

void ScriptEnumerator::Dispose() {
    m_state->Dispose();
}

// The enumerator is built before Run is entered, so a bad argument is reported at this call and
// not at the first step.
Engine::Routine ScriptRoutine::FromStack(lua_State* L, int index, const char* fn) {
    return Run(ScriptEnumerator::FromStack(L, index, fn));
}

void ScriptRoutine::Register(lua_State* L) {
    ScriptDomain::LoadText(L, kWaits, "=[waits]");
    lua_getglobal(L, "Engine");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        // lua_setglobal pops one copy; the other stays as the argument of the chunk loaded above.
        lua_pushvalue(L, -1);
        lua_setglobal(L, "Engine");
    }
    lua_call(L, 1, 0);
    // The wait functions are defined by the Lua chunk, so their signatures are added separately:
    // one number in, a table out.
    for (const char* name : {"WaitForSeconds", "WaitForSecondsRealtime"}) {
        BindingRegistry::Add({"Engine", name, BindingKind::Function, {{"number"}, "table"}});
    }
    for (const char* name : {"WaitForEndOfFrame", "WaitForNextFrame"}) {
        BindingRegistry::Add({"Engine", name, BindingKind::Function, {{}, "table"}});
    }
}

}  // namespace Script
