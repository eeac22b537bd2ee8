#pragma once
// Transform: position, rotation (about the view axis) and scale of an object, and its place
// in the hierarchy. Children keep their sibling order; the world position follows the parents.
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace Engine {

class Transform : public Component {
public:
    Transform* parent() const { return m_parent; }
    // Re-parents; with worldPositionStays the world position is kept, otherwise the local one.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(m_children.size()); }
    Transform* GetChild(int index) const;
    // A descendant by name path ("A/B"), or null.
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    Transform* root();
    // Path of names from the root, "Root/Child".
    std::string GetPath() const;

    virtual Vector3 localPosition() const { return m_localPosition; }
    virtual void SetLocalPosition(Vector3 position) { m_localPosition = position; }
    Vector3 position() const;
    void SetPosition(Vector3 worldPosition);
    Vector3 localEulerAngles() const { return m_localEuler; }
    void SetLocalEulerAngles(Vector3 euler) { m_localEuler = euler; }
    Vector3 localScale() const { return m_localScale; }
    void SetLocalScale(Vector3 scale) { m_localScale = scale; }
    Vector3 lossyScale() const;

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;

    void Deserialize(const Json& fields, SceneReader& reader) override;

protected:
    friend class GameObject;
    friend struct Lifecycle;
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
    Vector3 m_localPosition;
    Vector3 m_localEuler;
    Vector3 m_localScale{1, 1, 1};
};

}  // namespace Engine

#include "engine/detail/ObjectTemplates.h"
