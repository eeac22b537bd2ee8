#pragma once
// FsmDownloadWebFiles: the patch node that downloads the plan made by FsmCreateDownloader,
// sending progress and failure messages through the downloader's callbacks. Success moves to
// FsmPatchDone; after a failure the node stays current until a listener asks for a retry.
// Entered without a plan it logs an error and does nothing. Main thread.
#include "content/FsmPatchNode.h"

namespace Core {

// Downloads the plan, reporting progress and failures.
class FsmDownloadWebFiles final : public FsmPatchNode {
public:
    FsmDownloadWebFiles() : FsmPatchNode("FsmDownloadWebFiles") {}
    void OnEnter() override;
};

}  // namespace Core
