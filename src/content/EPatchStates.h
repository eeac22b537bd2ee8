#pragma once
// EPatchStates: the steps of the patch flow, reported in PatchStepsChange messages as each node
// is entered (main thread).
#include <cstdint>

namespace Core {
// The step of the patch flow reported to listeners.
enum class EPatchStates : std::int32_t {
    UpdateStaticVersion = 0,
    UpdateManifest = 1,
    CreateDownloader = 2,
    DownloadWebFiles = 3,
    PatchDone = 4,
};
}  // namespace Core
