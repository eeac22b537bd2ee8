#pragma once
// PatchEventDispatcher: builds each patch message and sends it synchronously on EventManager
// (listeners run before the call returns). The progress and error senders take the
// downloader's callback arguments in order, so they serve directly as its callbacks.
#include <cstdint>
#include <string>

#include "content/EPatchStates.h"

namespace Core {

class PatchEventDispatcher {
public:
    static void SendPatchStepsChangeMsg(EPatchStates currentStates);
    static void SendFoundUpdateFilesMsg(std::int32_t totalCount, std::int64_t totalSizeBytes);
    static void SendDownloadProgressUpdateMsg(std::int32_t totalDownloadCount, std::int32_t currentDownloadCount,
                                              std::int64_t totalDownloadSizeBytes,
                                              std::int64_t currentDownloadSizeBytes);
    static void SendStaticVersionUpdateFailedMsg();
    static void SendPatchManifestUpdateFailedMsg();
    // The message carries the file name only; the error text is dropped.
    static void SendWebFileDownloadErrorMsg(const std::string& fileName, const std::string& error);
};

}  // namespace Core
