/*
 * Finds materials by name in a map, creating each on first request so that equal names give the
 * same object.
 */
#include "engine/render/SharedMaterials.h"

#include <map>
#include <string>

#include "engine/ServiceState.h"

namespace Engine {
namespace {
struct SharedMaterialsState {
    std::map<std::string, std::shared_ptr<Material>, std::less<>> materials;
};
ServiceState<SharedMaterialsState> s_state;
}  // namespace

std::shared_ptr<Material> SharedMaterials::Get(std::string_view name) {
    if (name.empty()) return nullptr;
    auto& materials = s_state.Get().materials;
    auto it = materials.find(name);
    if (it != materials.end()) return it->second;
    auto material = std::make_shared<Material>(std::string(name));
    // The map holds its own reference, so the material outlives the renderers that use it.
    materials.emplace(std::string(name), material);
    return material;
}

}  // namespace Engine
