#pragma once
// Registers the sound behaviours with the engine's component registry, so scene documents can
// place them: "SoundManager", and the engine's "AudioSource" and "AudioListener". Call once
// at start-up (repeated calls only re-register the same factories).
namespace Audio {
void RegisterComponents();
}
