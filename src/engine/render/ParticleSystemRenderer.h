#pragma once
// ParticleSystemRenderer: the renderer of a particle system on the same object (sorting
// order, enabled flag and material as every Renderer).
#include "engine/render/Renderer.h"

namespace Engine {
class ParticleSystemRenderer final : public Renderer {};
}  // namespace Engine
