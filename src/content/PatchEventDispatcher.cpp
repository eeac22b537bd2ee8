/*
 * Turns the patch flow's steps, counts and failures into typed messages and hands them to
 * EventManager. Each sender builds a message of its own and sends it before returning, so nothing
 * is stored here, and the message's type decides which channel it goes to. The version and
 * manifest failures carry no fields: their type alone is the news.
 */
#include "content/PatchEventDispatcher.h"

#include "content/PatchEventMessageDefine.h"
#include "core/EventManager.h"

namespace Core {

void PatchEventDispatcher::SendPatchStepsChangeMsg(EPatchStates currentStates) {
    PatchEventMessageDefine::PatchStatesChange msg;
    msg.CurrentStates = currentStates;
    EventManager::SendMessage(msg);
}

void PatchEventDispatcher::SendFoundUpdateFilesMsg(std::int32_t totalCount, std::int64_t totalSizeBytes) {
    PatchEventMessageDefine::FoundUpdateFiles msg;
    msg.TotalCount = totalCount;
    msg.TotalSizeBytes = totalSizeBytes;
    EventManager::SendMessage(msg);
}

// Neighbouring arguments share a type, total first and then current, so a swapped pair would still
// compile and report wrong progress.
void PatchEventDispatcher::SendDownloadProgressUpdateMsg(std::int32_t totalDownloadCount,
                                                         std::int32_t currentDownloadCount,
                                                         std::int64_t totalDownloadSizeBytes,
                                                         std::int64_t currentDownloadSizeBytes) {
    PatchEventMessageDefine::DownloadProgressUpdate msg;
    msg.TotalDownloadCount = totalDownloadCount;
    msg.CurrentDownloadCount = currentDownloadCount;
    msg.TotalDownloadSizeBytes = totalDownloadSizeBytes;
    msg.CurrentDownloadSizeBytes = currentDownloadSizeBytes;
    EventManager::SendMessage(msg);
}

void PatchEventDispatcher::SendStaticVersionUpdateFailedMsg() {
    EventManager::SendMessage(PatchEventMessageDefine::StaticVersionUpdateFailed{});
}

void PatchEventDispatcher::SendPatchManifestUpdateFailedMsg() {
    EventManager::SendMessage(PatchEventMessageDefine::PatchManifestUpdateFailed{});
}

void PatchEventDispatcher::SendWebFileDownloadErrorMsg(const std::string& fileName, const std::string& /*error*/) {
    PatchEventMessageDefine::WebFileDownloadFailed msg;
    msg.Name = fileName;
    EventManager::SendMessage(msg);
}

}  // namespace Core
