#pragma once
// Script bindings of the sound manager members the hot-fix assembly uses.
#include <lua.hpp>

namespace Audio {
void RegisterAudioScriptBindings(lua_State* L);
}
