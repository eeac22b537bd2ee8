#pragma once
namespace Core {
// Registers the UI toolkit's behaviours, the engine's UI components, and the two service
// behaviours content places beside them ("CoroutineManager", "LanguageManager") for scene and
// prefab documents. Idempotent.
void RegisterUIComponents();
}  // namespace Core
