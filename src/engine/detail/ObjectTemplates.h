/*
 * Looks components up by type with dynamic_cast, so asking for a base class or an interface also
 * finds components derived from it, and components already marked destroyed are passed over. The
 * downward searches recurse through the Transform children, the upward one follows parent links,
 * and the Object-level ones walk Detail::AllGameObjects; they all rest on the single-object
 * lookups. The pointers returned do not own what they point to.
 */
#pragma once
// Template members that need GameObject, Component and Transform complete. Included at the
// end of Transform.h; include "engine/GameObject.h" to use them.
#include <type_traits>

namespace Engine {
template <class T>
T* GameObject::GetComponent() const {
    for (const auto& c : m_components)
        if (auto* found = dynamic_cast<T*>(c.get()); found && !c->IsDestroyed()) return found;
    return nullptr;
}
template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> result;
    for (const auto& c : m_components)
        if (auto* found = dynamic_cast<T*>(c.get()); found && !c->IsDestroyed()) result.push_back(found);
    return result;
}
template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    // Without includeInactive, an inactive object cuts off its whole subtree, not just itself.
    if (!includeInactive && !m_activeInHierarchy) return nullptr;
    // The object's own component wins, and then each child's subtree is searched to the bottom
    // before the next sibling.
    if (T* own = GetComponent<T>()) return own;
    for (int i = 0; i < m_transform->childCount(); ++i)
        if (T* found =
                m_transform->GetChild(i)->gameObject()->template GetComponentInChildren<T>(includeInactive))
            return found;
    return nullptr;
}
template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> result;
    if (!includeInactive && !m_activeInHierarchy) return result;
    for (T* own : GetComponents<T>())
        result.push_back(own);
    for (int i = 0; i < m_transform->childCount(); ++i)
        for (T* found :
             m_transform->GetChild(i)->gameObject()->template GetComponentsInChildren<T>(includeInactive))
            result.push_back(found);
    return result;
}
template <class T>
T* GameObject::GetComponentInParent() const {
    // Starts at the object itself and makes no activity check, so inactive ancestors match too.
    for (Transform* t = m_transform; t; t = t->parent())
        if (T* found = t->gameObject()->template GetComponent<T>()) return found;
    return nullptr;
}
template <class T>
T* Component::GetComponent() const {
    return m_gameObject ? m_gameObject->template GetComponent<T>() : nullptr;
}
}  // namespace Engine

namespace Engine {
template <class T>
T* Object::FindObjectOfType(bool includeInactive) {
    for (GameObject* go : Detail::AllGameObjects()) {
        if (!includeInactive && !go->activeInHierarchy()) continue;
        // A GameObject is itself the match rather than something attached to one, so the component
        // lookup is compiled out for it.
        if constexpr (std::is_same_v<T, GameObject>) {
            return go;
        } else {
            if (T* found = go->template GetComponent<T>()) return found;
        }
    }
    return nullptr;
}
template <class T>
std::vector<T*> Object::FindObjectsOfType(bool includeInactive) {
    std::vector<T*> result;
    for (GameObject* go : Detail::AllGameObjects()) {
        if (!includeInactive && !go->activeInHierarchy()) continue;
        for (T* c : go->template GetComponents<T>())
            result.push_back(c);
    }
    return result;
}
}  // namespace Engine
