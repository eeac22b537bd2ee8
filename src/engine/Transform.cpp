/*
 * Keeps the parent and child links of the hierarchy and converts points between local and world
 * space. World values are not cached: position, TransformPoint and lossyScale walk up the parents
 * on each call, so a moved parent shows at once in its descendants. Only the z angle takes part in
 * the conversions. SetParent changes both sides of a link together, and its ancestor check keeps
 * those upward walks finite.
 */
#include "engine/Transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneReader.h"
#include "engine/detail/World.h"

namespace Engine {

namespace {
// Positive angles turn x towards y: (1, 0) by 90 degrees gives about (0, 1). z passes through.
Vector3 Rotate(Vector3 v, float degrees) {
    if (degrees == 0) return v;
    const float r = degrees * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}
}  // namespace

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == m_parent) return;
    // The walk starts at the new parent itself, so parenting an object to itself is refused too.
    for (Transform* p = parent; p; p = p->m_parent) {
        if (p == this) {
            Debug::LogError("SetParent would make '" + name() + "' its own ancestor");
            return;
        }
    }
    // Must be read while the old parent is still linked; SetPosition below then converts it
    // through the new one. Only the position is preserved, so rotation and scale on screen may
    // change.
    const Vector3 world = position();
    if (m_parent) std::erase(m_parent->m_children, this);
    m_parent = parent;
    if (parent) parent->m_children.push_back(this);
    if (worldPositionStays) SetPosition(world);
    if (GetWorld().loadingDepth == 0) Lifecycle::RefreshActivation(gameObject());
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return m_children[static_cast<size_t>(index)];
}

Transform* Transform::Find(std::string_view path) const {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (Transform* child : m_children) {
        if (child->name() != head) continue;
        if (slash == std::string_view::npos) return child;
        // A failed branch doesn't end the search: with two children named "A", "A/B" is also tried
        // in the second.
        if (Transform* found = child->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

int Transform::GetSiblingIndex() const {
    if (!m_parent) return 0;
    auto it = std::find(m_parent->m_children.begin(), m_parent->m_children.end(), this);
    return static_cast<int>(it - m_parent->m_children.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!m_parent) return;
    auto& siblings = m_parent->m_children;
    std::erase(siblings, this);
    // Clamped after the removal, so index is the final place: moving A to 2 in A, B, C gives B, C,
    // A. SetAsLastSibling relies on this clamp, as it passes the full count.
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
}

void Transform::SetAsLastSibling() {
    if (m_parent) SetSiblingIndex(static_cast<int>(m_parent->m_children.size()));
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->m_parent)
        t = t->m_parent;
    return t;
}

std::string Transform::GetPath() const {
    std::string path = name();
    for (const Transform* p = m_parent; p; p = p->m_parent)
        path = p->name() + "/" + path;
    return path;
}

// Scales, rotates, then offsets, and repeats in each parent. With scale 2, angle 90 and position
// (5, 0, 0), the point (1, 0, 0) becomes (2, 0, 0), (0, 2, 0) and finally (5, 2, 0).
Vector3 Transform::TransformPoint(Vector3 local) const {
    Vector3 scaled{local.x * m_localScale.x, local.y * m_localScale.y, local.z * m_localScale.z};
    Vector3 inParent = Rotate(scaled, m_localEuler.z) + localPosition();
    return m_parent ? m_parent->TransformPoint(inParent) : inParent;
}

// Undoes TransformPoint in reverse, outermost parent first. An axis with scale 0 yields 0 instead
// of dividing by zero, so its original coordinate can't be recovered.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    Vector3 inParent = m_parent ? m_parent->InverseTransformPoint(world) : world;
    Vector3 v = Rotate(inParent - localPosition(), -m_localEuler.z);
    auto safeDiv = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    return {safeDiv(v.x, m_localScale.x), safeDiv(v.y, m_localScale.y), safeDiv(v.z, m_localScale.z)};
}

Vector3 Transform::position() const {
    return m_parent ? m_parent->TransformPoint(localPosition()) : localPosition();
}

void Transform::SetPosition(Vector3 worldPosition) {
    SetLocalPosition(m_parent ? m_parent->InverseTransformPoint(worldPosition) : worldPosition);
}

Vector3 Transform::lossyScale() const {
    Vector3 s = m_localScale;
    for (const Transform* p = m_parent; p; p = p->m_parent)
        s = {s.x * p->m_localScale.x, s.y * p->m_localScale.y, s.z * p->m_localScale.z};
    return s;
}

// Writes the fields directly, without calling the virtual SetLocalPosition; absent keys keep their
// current values.
void Transform::Deserialize(const Json& fields, SceneReader& reader) {
    reader.Read(fields, "localPosition", m_localPosition);
    reader.Read(fields, "localEulerAngles", m_localEuler);
    reader.Read(fields, "localScale", m_localScale);
}

}  // namespace Engine
