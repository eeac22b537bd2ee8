#pragma once
// ParticlesInfo: one renderer collected by a ParticlesOrderSorter, with the particle system
// on its object (if any) and the sorting order it had when collected.
#include "engine/Object.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"

namespace Core {
struct ParticlesInfo {
    Engine::Ref<Engine::ParticleSystem> _particleSystem;  // may be none
    Engine::Ref<Engine::Renderer> _renderer;
    int initOrder = 0;
};
}  // namespace Core
