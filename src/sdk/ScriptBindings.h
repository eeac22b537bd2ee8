#pragma once
// Script bindings of the device helpers and the store SDK bridge the hot-fix assembly uses.
#include <lua.hpp>

namespace Core {
void RegisterSdkScriptBindings(lua_State* L);
void RegisterStoreSdkScriptBindings(lua_State* L);  // part of the above
}  // namespace Core
