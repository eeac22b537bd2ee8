#pragma once
// Script bindings of the utilities (string, time, colour, MD5 and sort helpers).
#include <lua.hpp>

namespace Core {
void RegisterUtilScriptBindings(lua_State* L);
}
