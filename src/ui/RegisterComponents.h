#pragma once
namespace Core {
// Registers the UI toolkit's behaviours (and the engine's UI components) for scene and prefab
// documents. Idempotent.
void RegisterUIComponents();
}  // namespace Core
