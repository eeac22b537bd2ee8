#pragma once
// Registers the content front end's behaviours for scene and prefab documents:
// "AssetsManager", "HotUpdateMsgBoxPanel", "PatchWindow", "SceneObjectPool", "PackageUpdater".
// Call once at start-up, after the UI components (the built-in templates use them).
namespace Core {
void RegisterContentComponents();
}
