/*
 * Ends the flow, setting the completed flag before the callback runs so that the callback already
 * sees it; an empty callback is skipped.
 */
#include "content/FsmPatchDone.h"

#include "content/PatchEventDispatcher.h"
#include "content/PatchUpdater.h"
#include "engine/Log.h"

namespace Core {

void FsmPatchDone::OnEnter() {
    PatchEventDispatcher::SendPatchStepsChangeMsg(EPatchStates::PatchDone);
    Engine::Debug::Log("补丁流程更新完毕！");
    PatchUpdater::SetIsCompleted(true);
    if (auto& callback = PatchUpdater::OnCompleted()) callback();
}

}  // namespace Core
