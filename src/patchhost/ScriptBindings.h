#pragma once
// Script bindings of the object pool, added to the binding table at start-up
// (AddContentFrontScriptBindings, called with the component registrations).
#include <lua.hpp>

namespace Core {
void RegisterContentFrontScriptBindings(lua_State* L);
// Adds RegisterContentFrontScriptBindings to ScriptBindingTable (once).
void AddContentFrontScriptBindings();
}  // namespace Core
