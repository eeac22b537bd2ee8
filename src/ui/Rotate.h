#pragma once
// Rotate: a spinner. Before its first frame it reads its object's Euler angles; every frame
// it adds 100 degrees per second of (scaled) frame time to the Y angle and writes the angles
// back. Main thread only.
#include "engine/Behaviour.h"
#include "engine/Math.h"

namespace Core {

class Rotate : public Engine::Behaviour {
public:
    static constexpr float DEGREES_PER_SECOND = 100;
    Engine::Vector3 angle;

    void Start() override;
    void Update() override;
};

}  // namespace Core
