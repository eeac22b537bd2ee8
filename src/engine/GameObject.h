#pragma once
// GameObject: a named node of a scene with a transform and components.
// Create() makes a root object (or a child) in the active scene; the engine owns it until
// Object::Destroy. Returned pointers stay valid until the end of the frame in which the object
// is destroyed; keep a Ref<GameObject> across frames.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Object.h"

namespace Engine {

class Component;
class Transform;
class RectTransform;

class GameObject final : public Object {
public:
    // A plain object with a Transform.
    static GameObject* Create(std::string name = "GameObject", GameObject* parent = nullptr);
    // A UI object with a RectTransform.
    static GameObject* CreateUI(std::string name = "GameObject", GameObject* parent = nullptr);

    const std::string& name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    Transform* transform() const { return m_transform; }
    RectTransform* rectTransform() const;
    // The object's RectTransform; a plain Transform is first replaced by one that keeps its
    // parent, sibling place, children, local position, rotation and scale (the old transform
    // reads as destroyed). Used where UI code adopts an object made without one.
    RectTransform* EnsureRectTransform();

    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    void SetActive(bool value);
    int layer = 0;
    std::string tag = "Untagged";

    // Scene handle: the scene this object belongs to (Engine::SceneManager).
    int scene() const;

    template <class T>
    T* AddComponent() {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_shared<T>();
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // Adds a component of a registered type; null (and a logged error) for unknown names.
    Component* AddComponent(std::string_view typeName);
    // Calls OnMessage(method) on every active and enabled behaviour of this object; true when
    // one of them handled it. How content names a function to call (sound triggers).
    bool SendMessage(std::string_view method);
    const std::vector<std::shared_ptr<Component>>& components() const { return m_components; }

    // Finds an active object by name, or by path "Root/Child/Grandchild" from a root.
    static GameObject* Find(std::string_view nameOrPath);

    // Engine-internal: attaches an already created component.
    void Attach(std::shared_ptr<Component> component);

private:
    friend struct Lifecycle;
    friend class Transform;
    friend class SceneManager;
    GameObject(std::string name, bool ui);
    static GameObject* CreateObject(std::string name, GameObject* parent, bool ui);

    std::string m_name;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = true;
    int m_scene = 0;
    Transform* m_transform = nullptr;
    std::vector<std::shared_ptr<Component>> m_components;
    std::vector<std::shared_ptr<Component>> m_replacedTransforms;  // see EnsureRectTransform
};

}  // namespace Engine

#include "engine/Transform.h"
