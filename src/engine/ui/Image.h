#pragma once
// Image: a UI image showing a sprite (by name), optionally through a material.
#include <memory>
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/Material.h"

namespace Engine {

class Image : public Graphic {
public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    std::string sprite;  // sprite location, empty for a plain coloured rectangle
    std::shared_ptr<Material> material;
    Type type = Type::Simple;
    float fillAmount = 1;
    bool preserveAspect = false;

    void Deserialize(const Json& fields, SceneReader& reader) override;
};

}  // namespace Engine
