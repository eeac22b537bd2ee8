#pragma once
// The messages of the patch flow; each type is its own channel on EventManager.
#include <cstdint>
#include <string>

#include "content/EPatchStates.h"
#include "core/IEventMessage.h"

namespace Core {

class PatchEventMessageDefine {
public:
    // A node other than FsmPatchInit was entered.
    class PatchStatesChange : public IEventMessage {
    public:
        EPatchStates CurrentStates = EPatchStates::UpdateStaticVersion;
    };
    // The download plan is not empty.
    class FoundUpdateFiles : public IEventMessage {
    public:
        std::int32_t TotalCount = 0;
        std::int64_t TotalSizeBytes = 0;
    };
    class DownloadProgressUpdate : public IEventMessage {
    public:
        std::int32_t TotalDownloadCount = 0;
        std::int32_t CurrentDownloadCount = 0;
        std::int64_t TotalDownloadSizeBytes = 0;
        std::int64_t CurrentDownloadSizeBytes = 0;
    };
    class StaticVersionUpdateFailed : public IEventMessage {};
    class PatchManifestUpdateFailed : public IEventMessage {};
    class WebFileDownloadFailed : public IEventMessage {
    public:
        std::string Name;
    };
};

}  // namespace Core
