#pragma once
// EPatchOperation: the answers a listener gives the patch flow after a failure or a prompt
// (retry a step, accept the download); passed to PatchUpdater::HandleOperation on the main
// thread.
#include <cstdint>

namespace Core {
// A decision taken outside the patch flow (PatchUpdater::HandleOperation).
enum class EPatchOperation : std::int32_t {
    BeginDownloadWebFiles = 0,   // -> FsmDownloadWebFiles
    TryUpdateStaticVersion = 1,  // -> FsmUpdateStaticVersion
    TryUpdatePatchManifest = 2,  // -> FsmUpdateManifest
    TryDownloadWebFiles = 3,     // -> FsmCreateDownloader (a new plan)
};
}  // namespace Core
