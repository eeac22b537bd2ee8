/*
 * Installs three callbacks that pass clip loading, release and the held check on to AssetsManager,
 * with the location string as their common key.
 */
#include "content/SoundClipRoute.h"

#include "audio/SoundAssets.h"
#include "content/AssetsManager.h"
#include "packages/PackageSystem.h"

namespace Core {

void RouteSoundClipsThroughAssetsManager() {
    Audio::SoundAssets::SetRoute({
        .load = [](const std::string& location) -> std::shared_ptr<Engine::AudioClip> {
            // Before the package system is initialised, the caller gets null and no load is tried.
            if (!Packages::PackageSystem::IsInitialized()) return nullptr;
            return AssetsManager::Load<Engine::AudioClip>(location);
        },
        .unload = [](const std::string& location, bool force) { AssetsManager::Unload(location, force); },
        .isHeld =
            [](const std::string& location) { return AssetsManager::LoadedAssets().count(location) > 0; },
    });
}

}  // namespace Core
