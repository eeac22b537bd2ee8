#pragma once
// Script bindings of the device helpers the hot-fix assembly uses.
#include <lua.hpp>

namespace Core {
void RegisterSdkScriptBindings(lua_State* L);
}
