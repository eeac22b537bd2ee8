#pragma once
// ClassInfo: what the domain knows of one bound native class.
//
// One ClassInfo per bound C++ type and domain (the binding layer creates them as classes are
// bound; closing the domain drops them). Userdata of a bound class carry a pointer of the
// class they were pushed as; upcasts walk the parent chain. Accessors are the property
// getters and setters, called directly by the class's __index/__newindex. Main thread only.
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <lua.hpp>

namespace Engine {
class GameObject;
}

namespace Script {

struct Accessor {
    std::string name;  // "GameObject.name", for error texts
    int (*call)(lua_State* L, const Accessor& self) = nullptr;
    std::shared_ptr<void> callable;
};

struct ClassInfo {
    std::string name;      // "GameObject"
    std::string fullName;  // "Engine.GameObject"
    const ClassInfo* parent = nullptr;
    void* (*toParent)(void*) = nullptr;
    bool engineObject = false;
    bool isInterface = false;
    std::vector<std::unique_ptr<Accessor>> accessors;  // owned here, referenced from Lua
    // Components: add to / get from a game object and push the result (null when no component).
    int (*addComponent)(lua_State* L, Engine::GameObject* target) = nullptr;
    int (*getComponent)(lua_State* L, Engine::GameObject* target) = nullptr;
};

// Registry of the domain's bound classes (reset with the domain).
class ClassRegistry {
public:
    static ClassInfo* Find(std::type_index type);
    static ClassInfo* Create(std::type_index type, const std::string& fullName);
    static ClassInfo* FindByName(const std::string& fullName);
    // Changes whenever the domain is recreated: cached ClassInfo pointers compare against it.
    static unsigned Generation();
    // Drops every class (the domain was opened or closed).
    static void Reset();
};

}  // namespace Script
