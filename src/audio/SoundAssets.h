#pragma once
// SoundAssets: the one place where the sound manager loads and releases clips by content
// location ("Audio/click"). The route is the asset manager's Load and Unload, installed from
// above (the content layer: Core::RouteSoundClipsThroughAssetsManager, run by the content
// components' registration), so the asset manager keeps each clip's handle under its location
// and a script's AssetsManager.Unload(location, true) releases it. Without a route (the sound
// manager's own tests) it goes to the package system directly and keeps the handles itself.
// Main thread only; failures (no package system, no such location, not a clip) return null.
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"

namespace Audio {

class SoundAssets {
public:
    struct Route {
        std::function<std::shared_ptr<Engine::AudioClip>(const std::string& location)> load;
        std::function<void(const std::string& location, bool force)> unload;
        std::function<bool(const std::string& location)> isHeld;
    };
    // Process-wide, like a component registration: survives the engine's test reset.
    static void SetRoute(Route route);

    static std::shared_ptr<Engine::AudioClip> LoadClip(const std::string& location);
    // Releases the handle kept for location; force matches the asset manager's flag.
    static void Unload(const std::string& location, bool force);
    static bool IsHeld(const std::string& location);
};

}  // namespace Audio
