#pragma once
// Registers the core behaviours with the engine's component registry, so that scene
// documents can place them: "Observable" and "BugReporter". Call once at start-up (repeated
// calls only re-register the same factories).
namespace Core {
void RegisterComponents();
}
