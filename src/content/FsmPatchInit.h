#pragma once
// FsmPatchInit: the first patch node. Waits half a second of real time (the host's windows
// appear first), then moves to FsmUpdateStaticVersion. Main thread.
#include <string>

#include "content/IFsmNode.h"

namespace Core {

// Waits half a second of real time, then starts the version step.
class FsmPatchInit final : public IFsmNode {
public:
    const std::string& Name() const override { return m_name; }
    void OnEnter() override;
    void OnUpdate() override {}
    void OnExit() override {}

private:
    std::string m_name = "FsmPatchInit";
};

}  // namespace Core
