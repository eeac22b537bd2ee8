/*
 * Creates scene objects, attaches components to them and looks them up by name. The World's object
 * list holds the owning reference, while callers get raw pointers. Each object gets its transform
 * at creation, directly and not through Attach; other components go through Attach, which hands
 * behaviours to Lifecycle for their first callbacks. While a document is loading, activation is
 * only recorded, and Lifecycle applies it afterwards.
 */
#include "engine/GameObject.h"

#include <algorithm>

#include "engine/Behaviour.h"
#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/SceneManager.h"
#include "engine/detail/Internal.h"
#include "engine/detail/World.h"

namespace Engine {

GameObject::GameObject(std::string name, bool /*ui*/) : m_name(std::move(name)) {}

GameObject* GameObject::CreateObject(std::string name, GameObject* parent, bool ui) {
    World& world = GetWorld();
    // The constructor is private, so make_shared cannot be used here.
    std::shared_ptr<GameObject> go(new GameObject(std::move(name), ui));
    go->m_scene = SceneManager::ActiveSceneHandle();
    std::shared_ptr<Transform> transform =
        ui ? std::static_pointer_cast<Transform>(std::make_shared<RectTransform>())
           : std::make_shared<Transform>();
    transform->m_gameObject = go.get();
    transform->m_typeName = ui ? "RectTransform" : "Transform";
    go->m_transform = transform.get();
    go->m_components.push_back(std::move(transform));
    // Objects made during loading start as inactive in the hierarchy, so activating them later
    // counts as a change and runs the callbacks.
    go->m_activeInHierarchy = world.loadingDepth == 0;
    world.objects.push_back(go);
    if (parent) go->m_transform->SetParent(parent->transform(), false);
    return go.get();
}

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    return CreateObject(std::move(name), parent, false);
}
GameObject* GameObject::CreateUI(std::string name, GameObject* parent) {
    return CreateObject(std::move(name), parent, true);
}

RectTransform* GameObject::rectTransform() const {
    return dynamic_cast<RectTransform*>(m_transform);
}

RectTransform* GameObject::EnsureRectTransform() {
    if (RectTransform* rect = rectTransform()) return rect;
    Transform* old = m_transform;
    auto rect = std::make_shared<RectTransform>();
    rect->m_gameObject = this;
    rect->m_typeName = "RectTransform";
    rect->m_parent = old->m_parent;
    rect->m_children = old->m_children;
    rect->m_localEuler = old->m_localEuler;
    rect->m_localScale = old->m_localScale;
    // Swapped in place in the parent's list, so the object keeps its position among its siblings.
    if (old->m_parent)
        std::replace(old->m_parent->m_children.begin(), old->m_parent->m_children.end(), old,
                     static_cast<Transform*>(rect.get()));
    for (Transform* child : rect->m_children)
        child->m_parent = rect.get();
    rect->SetLocalPosition(old->localPosition());
    // The old transform is cut off from the tree and marked destroyed, so code still holding it
    // cannot reach the parent or children through it.
    old->m_parent = nullptr;
    old->m_children.clear();
    old->m_destroyed = true;
    // Found by pointer, so the new transform takes the old one's slot and the order of the
    // components stays the same.
    auto slot = std::find_if(m_components.begin(), m_components.end(),
                             [old](const auto& component) { return component.get() == old; });
    RectTransform* raw = rect.get();
    m_transform = raw;
    // The transform is always one of the object's components. The old one stays allocated
    // with the object, so a pointer some code still holds reads a destroyed transform, never
    // freed memory.
    m_replacedTransforms.push_back(std::move(*slot));
    *slot = std::move(rect);
    return raw;
}

// The root's handle decides: a child reports the scene of its topmost parent, whatever scene it
// was created in.
int GameObject::scene() const {
    const Transform* root = m_transform;
    while (root->parent())
        root = root->parent();
    return root->gameObject()->m_scene;
}

void GameObject::SetActive(bool value) {
    if (m_activeSelf == value) return;
    m_activeSelf = value;
    // During loading only the flag changes; Lifecycle::ActivateLoaded works out the active state
    // later.
    if (GetWorld().loadingDepth == 0) Lifecycle::RefreshActivation(this);
}

void GameObject::Attach(std::shared_ptr<Component> component) {
    // The owner is set and the component listed before OnAttached, because Awake may run inside
    // that call and use both.
    component->m_gameObject = this;
    Component* raw = component.get();
    m_components.push_back(std::move(component));
    if (auto* behaviour = dynamic_cast<Behaviour*>(raw)) Lifecycle::OnAttached(behaviour);
}

bool GameObject::SendMessage(std::string_view method) {
    bool handled = false;
    const auto components = m_components;  // a receiver may add components
    for (const auto& c : components) {
        auto* behaviour = dynamic_cast<Behaviour*>(c.get());
        // Checked for each receiver in turn, since an earlier one may have disabled or destroyed
        // it. Every receiver is called, even after one has handled the message.
        if (behaviour && !behaviour->IsDestroyed() && behaviour->isActiveAndEnabled() &&
            behaviour->OnMessage(method)) {
            handled = true;
        }
    }
    return handled;
}

Component* GameObject::AddComponent(std::string_view typeName) {
    return ComponentRegistry::Add(this, typeName);
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
    // A name with a slash is read as a path: "Root/Child/Leaf" compares "Root" with parentless
    // objects and passes "Child/Leaf" to Transform::Find. If that finds nothing active, the search
    // goes on with the next root of the same name. Without a slash the first active object with
    // that name is returned, at any depth.
    const auto slash = nameOrPath.find('/');
    const std::string_view first = nameOrPath.substr(0, slash);
    for (GameObject* go : Detail::AllGameObjects()) {
        if (!go->activeInHierarchy()) continue;
        if (slash == std::string_view::npos) {
            if (go->name() == nameOrPath) return go;
            continue;
        }
        if (go->transform()->parent() || go->name() != first) continue;
        if (Transform* found = go->transform()->Find(nameOrPath.substr(slash + 1));
            found && found->gameObject()->activeInHierarchy())
            return found->gameObject();
    }
    return nullptr;
}

}  // namespace Engine
