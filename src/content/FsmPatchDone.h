#pragma once
// FsmPatchDone: the last patch node. Reports PatchDone, marks PatchUpdater completed and runs
// its completion callback once. Main thread.
#include "content/FsmPatchNode.h"

namespace Core {

// The end of the flow.
class FsmPatchDone final : public FsmPatchNode {
public:
    FsmPatchDone() : FsmPatchNode("FsmPatchDone") {}
    void OnEnter() override;
};

}  // namespace Core
