#pragma once
// Script bindings of the application root's members the hot-fix assembly uses.
#include <lua.hpp>

namespace Startup {
void RegisterAppScriptBindings(lua_State* L);
}
