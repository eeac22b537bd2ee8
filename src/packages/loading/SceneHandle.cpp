/*
 * Turns a loaded scene document into the active scene and later asks for its root objects to be
 * destroyed. Copies of a handle share one state. Build and Fail write the outcome into that state
 * before they complete loadOperation, so code woken by the completion reads final values.
 */
#include "packages/loading/SceneHandle.h"

#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/SceneManager.h"

namespace Packages {

void SceneHandleState::Fail(const std::string& text) {
    error = text;
    done = true;
    loadOperation->Complete(false, text);
}

void SceneHandleState::Build() {
    if (!pendingDocument) return;
    // Moving the document out makes a second Build return at the test above, even after a failed
    // one.
    auto document = std::move(pendingDocument);
    if (!Engine::SceneManager::LoadSceneFromDocument(sceneName, *document, Engine::LoadSceneMode::Single)) {
        Fail("scene " + location + " could not be built");
        return;
    }
    loaded = true;
    done = true;
    sceneHandle = Engine::SceneManager::GetActiveScene().handle;
    loadOperation->Complete(true);
}

const std::string& SceneHandle::SceneName() const {
    static const std::string kNone;
    return m_state ? m_state->sceneName : kNone;
}

const std::string& SceneHandle::LastError() const {
    static const std::string kNone;
    return m_state ? m_state->error : kNone;
}

void SceneHandle::ActivateScene() {
    if (m_state) m_state->Build();
}

std::shared_ptr<AsyncOperation> SceneHandle::UnloadAsync() {
    auto op = std::make_shared<AsyncOperation>();
    if (!m_state || m_state->unloaded || !m_state->loaded) {
        if (m_state) m_state->unloaded = true;
        op->Complete(true);
        return op;
    }
    // Set before the roots go, so a second UnloadAsync takes the early branch and destroys nothing
    // twice.
    m_state->unloaded = true;
    for (Engine::GameObject* root : Engine::SceneManager::GetRootGameObjects(m_state->sceneHandle)) {
        Engine::Object::Destroy(root);
    }
    op->Complete(true);
    return op;
}

}  // namespace Packages
