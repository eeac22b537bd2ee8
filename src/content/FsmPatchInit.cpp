/*
 * Delays the start of the patch flow with a routine, then hands over to the version step.
 */
#include "content/FsmPatchInit.h"

#include "content/FsmManager.h"
#include "content/PatchNodeSupport.h"
#include "core/FixedWaits.h"
#include "core/StageClock.h"

namespace Core {
namespace {
Engine::Routine Begin() {
    const int wait = StageClock::BeginWait(PatchNodeSupport::HALF_SECOND_WAIT);
    co_yield Engine::WaitForSecondsRealtime{FixedWaits::Seconds(PatchNodeSupport::kHalfSecond)};
    StageClock::EndWait(wait);
    FsmManager::Transition("FsmUpdateStaticVersion");
}
}  // namespace

// Sends no step message, unlike the version step that follows: EPatchStates has no value for this
// node.
void FsmPatchInit::OnEnter() {
    PatchNodeSupport::StartRoutine(Begin());
}

}  // namespace Core
