#pragma once
// Script bindings of the core services (logger, frame hooks and timers, bug reporter,
// coroutine queue).
#include <lua.hpp>

namespace Core {
void RegisterCoreScriptBindings(lua_State* L);
}
