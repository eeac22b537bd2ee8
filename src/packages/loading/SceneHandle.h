#pragma once
// SceneHandle: a scene load from the packages. Done once the scene is built (a later frame);
// UnloadAsync asks for the scene's root objects to be destroyed (the engine does it at the end
// of the frame) and completes at once.
#include <memory>
#include <string>

#include "engine/Json.h"

#include "packages/device/AsyncOperation.h"

namespace Packages {

struct SceneHandleState {
    std::string location;
    std::string sceneName;
    int sceneHandle = 0;
    bool done = false;
    bool loaded = false;
    bool activateOnLoad = true;
    bool unloaded = false;
    std::string error;
    std::shared_ptr<Engine::Json> pendingDocument;  // loaded, not built yet
    std::shared_ptr<AsyncOperation> loadOperation = std::make_shared<AsyncOperation>();
    void Fail(const std::string& text);
    void Build();
};

class SceneHandle {
public:
    SceneHandle() = default;
    explicit SceneHandle(std::shared_ptr<SceneHandleState> state) : m_state(std::move(state)) {}
    bool IsValid() const { return m_state && !m_state->unloaded; }
    bool IsDone() const { return m_state && m_state->done; }
    bool IsLoaded() const { return m_state && m_state->loaded && !m_state->unloaded; }
    const std::string& SceneName() const;
    const std::string& LastError() const;
    // Builds a scene loaded with activateOnLoad false.
    void ActivateScene();
    std::shared_ptr<AsyncOperation> UnloadAsync();
    // Completes when the load ends (either way).
    std::shared_ptr<AsyncOperation> LoadOperation() const {
        return m_state ? m_state->loadOperation : nullptr;
    }

private:
    std::shared_ptr<SceneHandleState> m_state;
};

}  // namespace Packages
