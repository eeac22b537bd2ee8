/*
 * Makes two behaviours available to documents by name; Observable comes from the Common namespace,
 * BugReporter from Core.
 */
#include "core/CoreComponents.h"

#include "core/BugReporter.h"
#include "core/Observable.h"
#include "engine/ComponentRegistry.h"

namespace Core {

void RegisterComponents() {
    Engine::ComponentRegistry::Register<Common::Observable>("Observable");
    Engine::ComponentRegistry::Register<BugReporter>("BugReporter");
}

}  // namespace Core
