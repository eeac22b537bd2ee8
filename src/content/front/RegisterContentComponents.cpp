/*
 * Ties the name by which a document asks for a behaviour to the class that is created for it, so
 * renaming a string here also means changing the scene and prefab documents that use it.
 */
#include "content/front/RegisterContentComponents.h"

#include "content/AssetsManager.h"
#include "content/front/HotUpdateMsgBoxPanel.h"
#include "content/front/PackageUpdater.h"
#include "content/front/PatchWindow.h"
#include "content/front/SceneObjectPool.h"
#include "engine/ComponentRegistry.h"

namespace Core {

void RegisterContentComponents() {
    using Engine::ComponentRegistry;
    ComponentRegistry::Register<AssetsManager>("AssetsManager");
    ComponentRegistry::Register<HotUpdateMsgBoxPanel>("HotUpdateMsgBoxPanel");
    ComponentRegistry::Register<PatchWindow>("PatchWindow");
    ComponentRegistry::Register<SceneObjectPool>("SceneObjectPool");
    ComponentRegistry::Register<PackageUpdater>("PackageUpdater");
}

}  // namespace Core
