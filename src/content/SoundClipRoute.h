#pragma once
// RouteSoundClipsThroughAssetsManager: makes the sound manager (a lower layer) load its clips
// with AssetsManager::Load<AudioClip> and release them with AssetsManager::Unload, so clips are
// held under their location like every other asset (Audio::SoundAssets). Run once by the
// content components' registration; idempotent. Main thread.
namespace Core {

void RouteSoundClipsThroughAssetsManager();

}  // namespace Core
