/*
 * Queries the resource version in a routine started by OnEnter and passes it on through
 * PatchUpdater, where the manifest step picks it up. On failure no transition follows, so the flow
 * rests until TryUpdateStaticVersion enters the node again.
 */
#include "content/FsmUpdateStaticVersion.h"

#include "content/FsmManager.h"
#include "content/PatchEventDispatcher.h"
#include "content/PatchNodeSupport.h"
#include "content/PatchUpdater.h"
#include "core/FixedWaits.h"
#include "core/StageClock.h"
#include "engine/Log.h"
#include "packages/PackageSystem.h"

namespace Core {
namespace {
Engine::Routine GetStaticVersion() {
    const int wait = StageClock::BeginWait(PatchNodeSupport::HALF_SECOND_WAIT);
    co_yield Engine::WaitForSecondsRealtime{FixedWaits::Seconds(PatchNodeSupport::kHalfSecond)};
    StageClock::EndWait(wait);
    auto operation = Packages::PackageSystem::UpdateStaticVersion(30);
    // A named wait: GCC 12 destroys a temporary in a co_yield expression twice.
    Engine::WaitUntil untilDone{[operation] { return operation->IsDone(); }};
    // Suspends the routine until the operation is done, successful or not; the result is examined
    // only afterwards.
    co_yield std::move(untilDone);
    if (operation->Succeeded()) {
        Engine::Debug::Log("Found static version : " + std::to_string(operation->ResourceVersion()));
        // Must precede the transition: FsmUpdateManifest reads this value from PatchUpdater to
        // choose the manifest.
        PatchUpdater::SetResourceVersion(operation->ResourceVersion());
        FsmManager::Transition("FsmUpdateManifest");
    } else {
        Engine::Debug::LogWarning(operation->Error());
        PatchEventDispatcher::SendStaticVersionUpdateFailedMsg();
    }
}
}  // namespace

void FsmUpdateStaticVersion::OnEnter() {
    PatchEventDispatcher::SendPatchStepsChangeMsg(EPatchStates::UpdateStaticVersion);
    PatchNodeSupport::StartRoutine(GetStaticVersion());
}

}  // namespace Core
