/*
 * Calls UISystem::Ensure when a raycaster wakes, and does nothing else.
 */
#include "engine/ui/GraphicRaycaster.h"

#include "engine/ui/UISystem.h"

namespace Engine {
void GraphicRaycaster::Awake() {
    UISystem::Ensure();
}
}  // namespace Engine
