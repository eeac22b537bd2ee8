#pragma once
// ComponentRegistry: component types by name, so that scene and prefab documents can create
// them. Each folder that defines components registers them once at start-up (for example
// Core::RegisterComponents()); registrations live for the whole process.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Component;
class GameObject;

class ComponentRegistry {
public:
    using Factory = std::function<std::shared_ptr<Component>()>;
    template <class T>
    static void Register(std::string name) {  // NOLINT(performance-unnecessary-value-param): moved on
        RegisterFactory(std::move(name), [] { return std::make_shared<T>(); });
    }
    static void RegisterFactory(std::string name, Factory factory);
    static bool IsRegistered(std::string_view name);
    static std::vector<std::string> Names();
    // Creates and attaches a component; null, with an error logged, for an unknown name.
    static Component* Add(GameObject* go, std::string_view name);
};

}  // namespace Engine
