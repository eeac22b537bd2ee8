#pragma once
// Script bindings of the content members the hot-fix assembly uses (asset manager, local
// files).
#include <lua.hpp>

namespace Core {
void RegisterContentScriptBindings(lua_State* L);
}
