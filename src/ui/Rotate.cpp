/*
 * Turns its object about the Y axis at a speed independent of the frame rate.
 */
#include "ui/Rotate.h"

#include "engine/Time.h"
#include "engine/Transform.h"

namespace Core {

void Rotate::Start() {
    angle = transform()->localEulerAngles();
}

void Rotate::Update() {
    // A frame of 0.02 s adds 2 degrees; the sum is not wrapped at 360.
    angle.y += DEGREES_PER_SECOND * Engine::Time::deltaTime();
    transform()->SetLocalEulerAngles(angle);
}

}  // namespace Core
