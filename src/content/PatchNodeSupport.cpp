/*
 * Hands a patch node's routine to the updater behaviour as a coroutine; with no host it is dropped
 * after the error is logged.
 */
#include "content/PatchNodeSupport.h"

#include "content/PatchUpdater.h"
#include "engine/Behaviour.h"
#include "engine/Log.h"

namespace Core::PatchNodeSupport {

void StartRoutine(Engine::Routine routine) {
    Engine::Behaviour* host = PatchUpdater::RoutineHost();
    if (!host) {
        Engine::Debug::LogError("The patch flow has no updater behaviour to run its steps on");
        return;
    }
    host->StartCoroutine(std::move(routine));
}

}  // namespace Core::PatchNodeSupport
