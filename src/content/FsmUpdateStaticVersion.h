#pragma once
// FsmUpdateStaticVersion: the patch node that asks the content server for the newest resource
// version (30 s limit) after half a second of real time. Success records the version and moves
// to FsmUpdateManifest; a failure is logged as a warning and reported as
// StaticVersionUpdateFailed, and the node waits for a retry. Main thread.
#include "content/FsmPatchNode.h"

namespace Core {

// Asks the content server for the newest resource version.
class FsmUpdateStaticVersion final : public FsmPatchNode {
public:
    FsmUpdateStaticVersion() : FsmPatchNode("FsmUpdateStaticVersion") {}
    void OnEnter() override;
};

}  // namespace Core
