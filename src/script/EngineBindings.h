#pragma once
// EngineBindings: the engine members script code builds and drives its screens with —
// objects, game objects, transforms and rect transforms, components and behaviours (with
// stepped routines), time, input, screen, application facts and the UI controls (text,
// image, button). Registered at the binding-table step of domain preparation. Main thread.
#include <lua.hpp>

namespace Script {

class EngineBindings {
public:
    static void Register(lua_State* L);
};

}  // namespace Script
