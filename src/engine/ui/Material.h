#pragma once
// Material: a named shader set-up shared by graphics; only its name and tint matter here.
#include <memory>
#include <string>

#include "engine/Asset.h"
#include "engine/Math.h"

namespace Engine {
class Material final : public Asset {
public:
    Material() = default;
    explicit Material(std::string materialName) { name = std::move(materialName); }
    Color color = Color::white();
};
}  // namespace Engine
