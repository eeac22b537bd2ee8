/*
 * Keeps float and vector properties in two separate maps, so one name can exist in both. Setters
 * insert or overwrite and count the write even when the value is unchanged, while getters leave
 * the maps untouched.
 */
#include "engine/render/Material.h"

namespace Engine {

std::shared_ptr<Material> Material::Clone(std::string cloneName) const {
    // The copy's change count starts at 0; the source's count is not carried over.
    auto copy = std::make_shared<Material>(std::move(cloneName));
    copy->color = color;
    copy->m_floats = m_floats;
    copy->m_vectors = m_vectors;
    return copy;
}

void Material::SetFloat(std::string_view property, float value) {
    auto it = m_floats.find(property);
    if (it == m_floats.end())
        m_floats.emplace(std::string(property), value);
    else
        it->second = value;
    ++m_changes;
}

float Material::GetFloat(std::string_view property) const {
    auto it = m_floats.find(property);
    return it == m_floats.end() ? 0.0f : it->second;
}

void Material::SetVector(std::string_view property, Vector4 value) {
    auto it = m_vectors.find(property);
    if (it == m_vectors.end())
        m_vectors.emplace(std::string(property), value);
    else
        it->second = value;
    ++m_changes;
}

Vector4 Material::GetVector(std::string_view property) const {
    auto it = m_vectors.find(property);
    return it == m_vectors.end() ? Vector4{} : it->second;
}

bool Material::HasProperty(std::string_view property) const {
    // Tells a property set to 0 from one never set, which the getters report alike.
    return m_floats.contains(property) || m_vectors.contains(property);
}

}  // namespace Engine
