/*
 * Turns the active manifest step's outcome into a download plan and picks the next step from it.
 * OnEnter reports the step and starts a routine that waits, stores the plan in PatchUpdater and
 * then branches on its count and status. With files to fetch the routine ends without a
 * transition, and the flow rests until a listener answers.
 */
#include "content/FsmCreateDownloader.h"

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
Engine::Routine CreateDownloader() {
    const int wait = StageClock::BeginWait(PatchNodeSupport::HALF_SECOND_WAIT);
    co_yield Engine::WaitForSecondsRealtime{FixedWaits::Seconds(PatchNodeSupport::kHalfSecond)};
    StageClock::EndWait(wait);
    Engine::Debug::Log("创建补丁下载器.");
    auto downloader = Packages::PackageSystem::CreatePatchDownloader({"buildin", "other", "level1"}, 10, 3);
    // Stored before any message or transition, because FsmDownloadWebFiles fetches the plan from
    // PatchUpdater and stops with an error when there is none.
    PatchUpdater::SetDownloader(downloader);
    if (downloader->TotalDownloadCount() != 0) {
        Engine::Debug::Log("一共发现了" + std::to_string(downloader->TotalDownloadCount()) +
                           "个资源需要更新下载。");
        PatchEventDispatcher::SendFoundUpdateFilesMsg(downloader->TotalDownloadCount(),
                                                      downloader->TotalDownloadBytes());
    } else if (downloader->Status() == Packages::EOperationStatus::Failed) {
        // Nothing to download, but the version could not be made active: the download step
        // reports it through the error callback, so the player is offered the retry.
        Engine::Debug::LogWarning(downloader->Error());
        FsmManager::Transition("FsmDownloadWebFiles");
    } else {
        // Reached only with a count of 0 and a status other than Failed, so there is nothing to
        // ask the player.
        Engine::Debug::Log("没有发现需要下载的资源");
        FsmManager::Transition("FsmPatchDone");
    }
}
}  // namespace

void FsmCreateDownloader::OnEnter() {
    PatchEventDispatcher::SendPatchStepsChangeMsg(EPatchStates::CreateDownloader);
    PatchNodeSupport::StartRoutine(CreateDownloader());
}

}  // namespace Core
