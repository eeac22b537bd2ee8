#pragma once
// ScriptBindingTable: the generated binding table, i.e. every framework and engine member the
// hot-fix assembly calls, bound in one pass (the last step of domain preparation) from the
// binding routines that live with each folder. The list a reader checks against is
// docs/SCRIPT_BINDINGS.md; a test walks it and calls each entry. Folders above src/app add
// their routines with AddBinder. Release (at quit) drops the
// record of the table and lets the collector free what only it held. Main thread only.
#include <lua.hpp>

namespace Core {

class ScriptBindingTable {
public:
    // Binding routines of folders that sit above src/app (the object pool and patch host in
    // patchhost): added once at start-up, run after the table's own, in order.
    static void AddBinder(void (*binder)(lua_State* L));
    static void Register(lua_State* L);
    static void Release(lua_State* L);
    static bool IsRegistered();
};

}  // namespace Core
