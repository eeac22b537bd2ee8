/*
 * Keeps the bound classes in a map keyed by C++ type, built on first use and dropped by Reset.
 * Building and destroying that map both advance a counter outside it, which lets holders of cached
 * ClassInfo pointers notice that they are outdated.
 */
#include "script/ClassInfo.h"

#include <unordered_map>

#include "engine/ServiceState.h"

namespace Script {

namespace {
unsigned g_generation = 1;
struct RegistryState {
    std::unordered_map<std::type_index, std::unique_ptr<ClassInfo>> classes;
    RegistryState() { ++g_generation; }
    ~RegistryState() { ++g_generation; }
};
Engine::ServiceState<RegistryState> s_registry;
}  // namespace

ClassInfo* ClassRegistry::Find(std::type_index type) {
    auto& classes = s_registry.Get().classes;
    auto it = classes.find(type);
    return it == classes.end() ? nullptr : it->second.get();
}

ClassInfo* ClassRegistry::Create(std::type_index type, const std::string& fullName) {
    auto& slot = s_registry.Get().classes[type];
    if (!slot) {
        slot = std::make_unique<ClassInfo>();
        slot->fullName = fullName;
        // "Engine.UI.Text" gives the name "Text"; a name without a dot is kept whole.
        const auto dot = fullName.rfind('.');
        slot->name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
    }
    return slot.get();
}

ClassInfo* ClassRegistry::FindByName(const std::string& fullName) {
    for (auto& [type, info] : s_registry.Get().classes) {
        if (info->fullName == fullName) {
            return info.get();
        }
    }
    return nullptr;
}

void ClassRegistry::Reset() {
    if (s_registry.Exists()) {
        s_registry.Reset();
    }
}

unsigned ClassRegistry::Generation() {
    // Touches the state before reading the counter: if this call has to build the map, the number
    // returned already includes that step.
    s_registry.Get();
    return g_generation;
}

}  // namespace Script
