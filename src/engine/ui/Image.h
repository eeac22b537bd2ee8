#pragma once
// Image: a UI image showing a sprite (by location), optionally through a material, drawn as its
// type says: simple, sliced (the sprite's nine-patch border), tiled or filled (fillMethod,
// fillOrigin, fillClockwise, fillAmount). Documents: the public field names; fillMethod 0..4.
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
    // Filled images: 0 horizontal, 1 vertical, 2 radial 90, 3 radial 180, 4 radial 360 (the
    // origins per method: engine/render/ImageMesh.h).
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool fillCenter = true;  // sliced images: draw the middle part

    void Deserialize(const Json& fields, SceneReader& reader) override;
};

}  // namespace Engine
