#pragma once
// Script bindings of the UI toolkit members the hot-fix assembly uses (UI root, UI helper,
// pointer listeners, sensitive-word filter).
#include <lua.hpp>

namespace Core {
void RegisterUIScriptBindings(lua_State* L);
}
