#pragma once
// RawImage: a UI graphic showing a whole texture (by name) with a uv rectangle.
#include <string>

#include "engine/ui/Graphic.h"

namespace Engine {

class RawImage : public Graphic {
public:
    std::string texture;
    Rect uvRect{0, 0, 1, 1};

    void Deserialize(const Json& fields, SceneReader& reader) override;
};

}  // namespace Engine
