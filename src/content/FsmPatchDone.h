#pragma once
// FsmPatchDone: the last patch node. Reports PatchDone, marks PatchUpdater completed and runs
// its completion callback once. Main thread.
#include <string>

#include "content/IFsmNode.h"

namespace Core {

// The end of the flow.
class FsmPatchDone final : public IFsmNode {
public:
    const std::string& Name() const override { return m_name; }
    void OnEnter() override;
    void OnUpdate() override {}
    void OnExit() override {}

private:
    std::string m_name = "FsmPatchDone";
};

}  // namespace Core
