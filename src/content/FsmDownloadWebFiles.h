#pragma once
#include <string>

#include "content/IFsmNode.h"

namespace Core {

// Downloads the plan, reporting progress and failures.
class FsmDownloadWebFiles final : public IFsmNode {
public:
    const std::string& Name() const override { return m_name; }
    void OnEnter() override;
    void OnUpdate() override {}
    void OnExit() override {}

private:
    std::string m_name = "FsmDownloadWebFiles";
};

}  // namespace Core
