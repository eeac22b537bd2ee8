#pragma once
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
