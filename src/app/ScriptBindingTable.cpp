/*
 * Fills a Lua state with the native members script code can call by running one binding routine
 * after another, then sets a flag that Release and IsRegistered read. Routines from AddBinder are
 * picked up only while Register runs, so one added later has no effect until Register is called
 * again.
 */
#include "app/ScriptBindingTable.h"

#include <algorithm>
#include <vector>

#include "app/ScriptBindings.h"
#include "audio/ScriptBindings.h"
#include "content/ScriptBindings.h"
#include "core/ScriptBindings.h"
#include "engine/ServiceState.h"
#include "network/ScriptBindings.h"
#include "script/BindingRegistry.h"
#include "script/EngineBindings.h"
#include "sdk/ScriptBindings.h"
#include "ui/ScriptBindings.h"
#include "util/ScriptBindings.h"

namespace Core {

namespace {
struct TableState {
    bool registered = false;
};
Engine::ServiceState<TableState> s_state;
// Process-wide (not reset with the engine): which routines exist does not change.
std::vector<void (*)(lua_State*)>& Binders() {
    static std::vector<void (*)(lua_State*)> binders;
    return binders;
}
}  // namespace

void ScriptBindingTable::AddBinder(void (*binder)(lua_State* L)) {
    auto& binders = Binders();
    // A routine already in the list is skipped and keeps its first position, so adding it twice
    // still binds it once per pass.
    if (std::find(binders.begin(), binders.end(), binder) == binders.end()) binders.push_back(binder);
}

void ScriptBindingTable::Register(lua_State* L) {
    Script::EngineBindings::Register(L);
    RegisterUtilScriptBindings(L);
    RegisterCoreScriptBindings(L);
    Network::RegisterNetworkScriptBindings(L);
    RegisterUIScriptBindings(L);
    RegisterSdkScriptBindings(L);
    RegisterContentScriptBindings(L);
    Audio::RegisterAudioScriptBindings(L);
    Startup::RegisterAppScriptBindings(L);
    for (auto* binder : Binders())
        binder(L);
    // Set last, so a pass that fails partway leaves the flag false and Release then returns at
    // once.
    s_state.Get().registered = true;
}

void ScriptBindingTable::Release(lua_State* L) {
    if (!s_state.Get().registered) {
        return;
    }
    s_state.Get().registered = false;
    // A full collection cycle, which frees only objects that nothing in the state refers to any
    // longer.
    lua_gc(L, LUA_GCCOLLECT);
}

bool ScriptBindingTable::IsRegistered() {
    return s_state.Get().registered;
}

}  // namespace Core
