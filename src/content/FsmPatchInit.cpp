#include "content/FsmPatchInit.h"

#include "content/FsmManager.h"
#include "content/PatchNodeSupport.h"

namespace Core {
namespace {
Engine::Routine Begin() {
    co_yield Engine::WaitForSecondsRealtime{PatchNodeSupport::kHalfSecond};
    FsmManager::Transition("FsmUpdateStaticVersion");
}
}  // namespace

void FsmPatchInit::OnEnter() { PatchNodeSupport::StartRoutine(Begin()); }

}  // namespace Core
