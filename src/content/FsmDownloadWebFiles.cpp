#include "content/FsmDownloadWebFiles.h"

#include "content/FsmManager.h"
#include "content/PatchEventDispatcher.h"
#include "content/PatchNodeSupport.h"
#include "content/PatchUpdater.h"
#include "engine/Log.h"

namespace Core {
namespace {
Engine::Routine BeginDownload() {
    auto downloader = PatchUpdater::Downloader();
    if (!downloader) {
        Engine::Debug::LogError("FsmDownloadWebFiles entered without a downloader");
        co_return;
    }
    downloader->OnDownloadErrorCallback = PatchEventDispatcher::SendWebFileDownloadErrorMsg;
    downloader->OnDownloadProgressCallback = PatchEventDispatcher::SendDownloadProgressUpdateMsg;
    downloader->BeginDownload();
    // A named wait: GCC 12 destroys a temporary in a co_yield expression twice.
    Engine::WaitUntil untilDone{[downloader] { return downloader->IsDone(); }};
    co_yield std::move(untilDone);
    if (downloader->Succeeded()) FsmManager::Transition("FsmPatchDone");
    // A failure was already reported through the error callback; the node stays current.
}
}  // namespace

void FsmDownloadWebFiles::OnEnter() {
    PatchEventDispatcher::SendPatchStepsChangeMsg(EPatchStates::DownloadWebFiles);
    PatchNodeSupport::StartRoutine(BeginDownload());
}

}  // namespace Core
