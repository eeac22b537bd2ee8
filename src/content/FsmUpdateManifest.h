#pragma once
#include <string>

#include "content/IFsmNode.h"

namespace Core {

// Fetches the manifest of the version found.
class FsmUpdateManifest final : public IFsmNode {
public:
    const std::string& Name() const override { return m_name; }
    void OnEnter() override;
    void OnUpdate() override {}
    void OnExit() override {}

private:
    std::string m_name = "FsmUpdateManifest";
};

}  // namespace Core
