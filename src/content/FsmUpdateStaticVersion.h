#pragma once
#include <string>

#include "content/IFsmNode.h"

namespace Core {

// Asks the content server for the newest resource version.
class FsmUpdateStaticVersion final : public IFsmNode {
public:
    const std::string& Name() const override { return m_name; }
    void OnEnter() override;
    void OnUpdate() override {}
    void OnExit() override {}

private:
    std::string m_name = "FsmUpdateStaticVersion";
};

}  // namespace Core
