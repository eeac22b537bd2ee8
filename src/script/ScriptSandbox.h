#pragma once
// ScriptSandbox: what script code may reach of the standard libraries, and the guarded forms
// of the library functions that could defeat the domain's runaway guard.
//
// Install replaces, in a freshly opened state: the debug library by a table holding only
// debug.traceback (the debugger works through the C API); load by a text-only loader that
// keeps no reference to the original; pcall and xpcall by forms that re-raise a tripped guard
// when the protected call returns; coroutine.resume and coroutine.wrap by forms that give the
// coroutine the state's current hook first; setmetatable by a form that gives an object whose
// metatable has a __gc a shadow metatable with a trampoline, so that script finalisers run on
// a coroutine (where the count hook is active) under the same budget; isnull by a native form (bound
// metatables are protected, so getmetatable cannot reach them). Used by ScriptDomain; main thread.
#include <lua.hpp>

namespace Script::Sandbox {

void Install(lua_State* L);
// The metatable marker scripts see for every bound metatable ("protected").
void Protect(lua_State* L, int metatable);
// Pushes the metatable script code gave the value at index (the script's own table where a
// finaliser's shadow stands in for it); false and nothing pushed when it has none.
bool GetScriptMetatable(lua_State* L, int index);

// The runaway guard's state, kept by ScriptDomain.
bool GuardTripped(lua_State* L);
[[noreturn]] void RaiseGuard(lua_State* L);
// Gives co the main thread's hook (the guard's count and the debugger's events).
void SyncHook(lua_State* L, lua_State* co);
// One entry into script code that no native call made (a finaliser run by the collector):
// the same budget and memory cap as a call.
class ScriptEntry {
public:
    explicit ScriptEntry(lua_State* L);
    ~ScriptEntry();
    ScriptEntry(const ScriptEntry&) = delete;
    ScriptEntry& operator=(const ScriptEntry&) = delete;

private:
    void* m_state;
};

}  // namespace Script::Sandbox
