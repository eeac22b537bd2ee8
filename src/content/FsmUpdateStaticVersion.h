#pragma once
// FsmUpdateStaticVersion: the patch node that asks the content server for the newest resource
// version (30 s limit) after half a second of real time. Success records the version and moves
// to FsmUpdateManifest; a failure is logged as a warning and reported as
// StaticVersionUpdateFailed, and the node waits for a retry. Main thread.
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
