/*
 * Keeps a process-wide map from type names to factories and uses it to build components by name. A
 * mutex guards each access to the map, and registering a name again replaces its factory.
 */
#include "engine/ComponentRegistry.h"

#include <map>
#include <mutex>

#include "engine/GameObject.h"
#include "engine/Log.h"

namespace Engine {

namespace {
// Registrations are process-wide and survive test resets.
struct Registry {
    std::mutex mutex;
    std::map<std::string, ComponentRegistry::Factory, std::less<>> factories;
};
Registry& GetRegistry() {
    // Allocated once and never deleted, so the registry stays usable while other static objects
    // are destroyed at exit.
    static Registry* registry = new Registry();
    return *registry;
}
}  // namespace

void ComponentRegistry::RegisterFactory(std::string name, Factory factory) {
    auto& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    r.factories[std::move(name)] = std::move(factory);
}

bool ComponentRegistry::IsRegistered(std::string_view name) {
    auto& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    return r.factories.find(name) != r.factories.end();
}

std::vector<std::string> ComponentRegistry::Names() {
    auto& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& [name, factory] : r.factories)
        names.push_back(name);
    return names;
}

Component* ComponentRegistry::Add(GameObject* go, std::string_view name) {
    // The factory is copied under the lock and called after it is released: a constructor or an
    // Awake that uses the registry would otherwise lock the same mutex twice.
    Factory factory;
    {
        auto& r = GetRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(name);
        if (it != r.factories.end()) factory = it->second;
    }
    if (!factory || !go) {
        Debug::LogError("Unknown component type '" + std::string(name) + "'");
        return nullptr;
    }
    std::shared_ptr<Component> component = factory();
    // Set before Attach, which may run Awake at once, so that Awake can already read TypeName.
    component->m_typeName = std::string(name);
    Component* raw = component.get();
    go->Attach(std::move(component));
    return raw;
}

}  // namespace Engine
