#pragma once
// FsmUpdateManifest: the patch node that fetches the manifest of the resource version found by
// FsmUpdateStaticVersion (30 s limit). Success moves to FsmCreateDownloader; a failure is logged
// as a warning and reported as PatchManifestUpdateFailed, and the node waits for a retry.
// Main thread.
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
