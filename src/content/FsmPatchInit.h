#pragma once
// FsmPatchInit: the first patch node. Waits half a second of real time (the host's windows
// appear first), then moves to FsmUpdateStaticVersion. Main thread.
#include "content/FsmPatchNode.h"

namespace Core {

// Waits half a second of real time, then starts the version step.
class FsmPatchInit final : public FsmPatchNode {
public:
    FsmPatchInit() : FsmPatchNode("FsmPatchInit") {}
    void OnEnter() override;
};

}  // namespace Core
