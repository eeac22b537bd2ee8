#pragma once
// FsmCreateDownloader: the patch node that asks the package system for a download plan after
// half a second of real time. An empty plan goes straight to FsmPatchDone; otherwise it sends
// FoundUpdateFiles (count and bytes) and waits for the answer (EPatchOperation). Main thread;
// registered by PatchUpdater, reset with the FSM.
#include "content/FsmPatchNode.h"

namespace Core {

// Builds the download plan and asks for consent when it is not empty.
class FsmCreateDownloader final : public FsmPatchNode {
public:
    FsmCreateDownloader() : FsmPatchNode("FsmCreateDownloader") {}
    void OnEnter() override;
};

}  // namespace Core
