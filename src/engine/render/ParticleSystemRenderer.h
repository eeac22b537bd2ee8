#pragma once
// ParticleSystemRenderer: the renderer of a particle system on the same object (sorting
// order, enabled flag and material as every Renderer). Each particle is drawn as a square of
// its size, centred on it, showing `texture` (a sprite location; empty: a plain square),
// tinted by the particle's colour and the material's colour, blended as the material says.
// Documents: {"texture": "Atlas/Particles/spark"} besides the Renderer fields.
#include <string>

#include "engine/render/Renderer.h"

namespace Engine {
class ParticleSystemRenderer final : public Renderer {
public:
    std::string texture;
    void Deserialize(const Json& fields, SceneReader& reader) override;
};
}  // namespace Engine
