#pragma once
// SoundAssets: the one place where the sound manager loads and releases clips by content
// location ("Audio/click"). It goes to the package system directly and keeps each loaded
// clip's handle under its location until Unload releases it. Main thread only; failures
// (no package system, no such location, not a clip) return null, the package system logs why.
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"

namespace Audio {

class SoundAssets {
public:
    static std::shared_ptr<Engine::AudioClip> LoadClip(const std::string& location);
    // Releases the handle kept for location; force matches the asset manager's flag.
    static void Unload(const std::string& location, bool force);
    static bool IsHeld(const std::string& location);
};

}  // namespace Audio
