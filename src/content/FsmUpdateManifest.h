#pragma once
// FsmUpdateManifest: the patch node that fetches the manifest of the resource version found by
// FsmUpdateStaticVersion (30 s limit). Success moves to FsmCreateDownloader; a failure is logged
// as a warning and reported as PatchManifestUpdateFailed, and the node waits for a retry.
// Main thread.
#include "content/FsmPatchNode.h"

namespace Core {

// Fetches the manifest of the version found.
class FsmUpdateManifest final : public FsmPatchNode {
public:
    FsmUpdateManifest() : FsmPatchNode("FsmUpdateManifest") {}
    void OnEnter() override;
};

}  // namespace Core
