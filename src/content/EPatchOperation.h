#pragma once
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
