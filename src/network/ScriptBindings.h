#pragma once
// Script bindings of the networking members the hot-fix assembly uses (channels, main-channel
// requests, reachability, web requests).
#include <lua.hpp>

namespace Network {
void RegisterNetworkScriptBindings(lua_State* L);
}
