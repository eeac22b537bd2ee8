#include "patchhost/RegisterContentComponents.h"

#include "content/AssetsManager.h"
#include "content/SoundClipRoute.h"
#include "engine/ComponentRegistry.h"
#include "patchhost/HotUpdateMsgBoxPanel.h"
#include "patchhost/PackageUpdater.h"
#include "patchhost/PatchWindow.h"
#include "patchhost/SceneObjectPool.h"

namespace Core {

void RegisterContentComponents() {
    using Engine::ComponentRegistry;
    ComponentRegistry::Register<AssetsManager>("AssetsManager");
    ComponentRegistry::Register<HotUpdateMsgBoxPanel>("HotUpdateMsgBoxPanel");
    ComponentRegistry::Register<PatchWindow>("PatchWindow");
    ComponentRegistry::Register<SceneObjectPool>("SceneObjectPool");
    ComponentRegistry::Register<PackageUpdater>("PackageUpdater");
    RouteSoundClipsThroughAssetsManager();
}

}  // namespace Core
