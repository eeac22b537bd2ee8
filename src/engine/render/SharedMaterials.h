#pragma once
// SharedMaterials: the process's materials by name, as content would ship them. Every
// renderer or image whose document names the same material gets the same object, so a
// property set on it reaches all of them. Created on first use; Runtime::ResetForTests
// forgets them. Main thread only.
#include <memory>
#include <string_view>

#include "engine/render/Material.h"

namespace Engine {

class SharedMaterials {
public:
    // The material of that name (created empty on first use); null for an empty name.
    static std::shared_ptr<Material> Get(std::string_view name);
};

}  // namespace Engine
