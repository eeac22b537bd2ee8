#pragma once
namespace Core {
// Registers the UI toolkit's behaviours and presenters, the engine's UI, render, skeleton and
// mask components, and the two service behaviours content places beside them
// ("CoroutineManager", "LanguageManager") for scene and prefab documents. Idempotent.
void RegisterUIComponents();
}  // namespace Core
