/*
 * Fetches a manifest in a routine started by OnEnter and moves on or reports the failure. It
 * depends on the version that FsmUpdateStaticVersion stored in PatchUpdater, so that node must
 * have succeeded first.
 */
#include "content/FsmUpdateManifest.h"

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
Engine::Routine UpdateManifest() {
    const int wait = StageClock::BeginWait(PatchNodeSupport::HALF_SECOND_WAIT);
    co_yield Engine::WaitForSecondsRealtime{FixedWaits::Seconds(PatchNodeSupport::kHalfSecond)};
    StageClock::EndWait(wait);
    // The version is read after the wait, when the operation is created. Entering the node again
    // runs a new routine with a new operation, which is how TryUpdatePatchManifest retries.
    auto operation = Packages::PackageSystem::UpdateManifest(PatchUpdater::ResourceVersion(), 30);
    // A named wait: GCC 12 destroys a temporary in a co_yield expression twice.
    Engine::WaitUntil untilDone{[operation] { return operation->IsDone(); }};
    co_yield std::move(untilDone);
    if (operation->Succeeded()) {
        FsmManager::Transition("FsmCreateDownloader");
    } else {
        Engine::Debug::LogWarning(operation->Error());
        PatchEventDispatcher::SendPatchManifestUpdateFailedMsg();
    }
}
}  // namespace

void FsmUpdateManifest::OnEnter() {
    PatchEventDispatcher::SendPatchStepsChangeMsg(EPatchStates::UpdateManifest);
    PatchNodeSupport::StartRoutine(UpdateManifest());
}

}  // namespace Core
