/*
 * Reads the transform and name through the owning object, giving null or an empty string while
 * there is no owner.
 */
#include "engine/Component.h"

#include "engine/GameObject.h"

namespace Engine {
Transform* Component::transform() const {
    return m_gameObject ? m_gameObject->transform() : nullptr;
}
const std::string& Component::name() const {
    static const std::string empty;
    return m_gameObject ? m_gameObject->name() : empty;
}
void Component::Deserialize(const Json& /*fields*/, SceneReader& /*reader*/) {}
}  // namespace Engine
