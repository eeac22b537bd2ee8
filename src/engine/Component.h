#pragma once
// Component: a piece of behaviour or data attached to one GameObject for its whole life.
#include <string>

#include "engine/Json.h"
#include "engine/Object.h"

namespace Engine {

class GameObject;
class Transform;
class SceneReader;

class Component : public Object {
public:
    GameObject* gameObject() const { return m_gameObject; }
    Transform* transform() const;
    const std::string& name() const;

    template <class T>
    T* GetComponent() const;

    // Fills fields from a scene or prefab document; references to other objects go through
    // the reader, which resolves them once every object of the document exists.
    virtual void Deserialize(const Json& fields, SceneReader& reader);
    // Registered type name ("Transform", "Slider", ...), empty for unregistered types.
    const std::string& TypeName() const { return m_typeName; }

protected:
    friend class GameObject;
    friend class ComponentRegistry;
    GameObject* m_gameObject = nullptr;
    std::string m_typeName;
};

}  // namespace Engine

#include "engine/GameObject.h"
