/*
 * Numbers engine objects, queues them for destruction in the shared World and collects its game
 * objects, with flags on each object keeping it from being queued twice.
 */
#include "engine/Object.h"

#include <atomic>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/detail/World.h"

namespace Engine {

namespace {
std::atomic<int> s_nextInstanceId{1};
}

Object::Object() : m_instanceId(s_nextInstanceId.fetch_add(1)) {}
Object::~Object() = default;

void Object::Destroy(Object* object) {
    // Null, already destroyed and already queued objects all stop here, so calling this twice in a
    // frame adds one queue entry.
    if (!object || object->m_destroyed || object->m_destroyPending) return;
    if (dynamic_cast<Transform*>(object) && !dynamic_cast<GameObject*>(object)) {
        Debug::LogError("Destroying the transform component is not allowed; destroy its game object instead");
        return;
    }
    object->m_destroyPending = true;
    // The queue holds a shared pointer, which keeps the object's memory valid while it waits. The
    // object must already be owned by a shared_ptr.
    GetWorld().pendingDestroy.push_back(object->shared_from_this());
}

void Object::DontDestroyOnLoad(Object* object) {
    GameObject* go = dynamic_cast<GameObject*>(object);
    if (!go) {
        // A component stands for the game object it sits on.
        if (auto* c = dynamic_cast<Component*>(object)) go = c->gameObject();
    }
    if (!go) return;
    SceneManager::MoveToDontDestroyOnLoad(go);
}

namespace Detail {
std::vector<GameObject*> AllGameObjects() {
    std::vector<GameObject*> result;
    const auto& objects = GetWorld().objects;
    result.reserve(objects.size());
    for (const auto& go : objects)
        if (!go->IsDestroyed()) result.push_back(go.get());
    return result;
}
}  // namespace Detail

}  // namespace Engine
