#pragma once
#include <string>

#include "content/IFsmNode.h"

namespace Core {

// Builds the download plan and asks for consent when it is not empty.
class FsmCreateDownloader final : public IFsmNode {
public:
    const std::string& Name() const override { return m_name; }
    void OnEnter() override;
    void OnUpdate() override {}
    void OnExit() override {}

private:
    std::string m_name = "FsmCreateDownloader";
};

}  // namespace Core
