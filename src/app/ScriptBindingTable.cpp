#include "app/ScriptBindingTable.h"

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
}  // namespace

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
    s_state.Get().registered = true;
}

void ScriptBindingTable::Release(lua_State* L) {
    if (!s_state.Get().registered) {
        return;
    }
    s_state.Get().registered = false;
    lua_gc(L, LUA_GCCOLLECT);
}

bool ScriptBindingTable::IsRegistered() {
    return s_state.Get().registered;
}

}  // namespace Core
