#pragma once
// Material: a named shader set-up with a tint and named float and vector properties (what a
// shader would read, such as a clip rectangle). Renderers and images hold materials by
// shared_ptr: a material shared by several renderers (SharedMaterials::Get) changes for all
// of them; Renderer::material() gives a renderer its own copy. Reading a property that was
// never set gives 0 (a shader's default). Main thread only.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Asset.h"
#include "engine/Math.h"

namespace Engine {

class Material final : public Asset {
public:
    Material() = default;
    explicit Material(std::string materialName) { name = std::move(materialName); }
    // A copy with the same properties, for a per-instance material.
    std::shared_ptr<Material> Clone(std::string cloneName) const;

    Color color = Color::white();

    void SetFloat(std::string_view property, float value);
    float GetFloat(std::string_view property) const;
    void SetVector(std::string_view property, Vector4 value);
    Vector4 GetVector(std::string_view property) const;
    bool HasProperty(std::string_view property) const;
    // Number of property writes so far (a redraw would follow each); for diagnostics.
    int changeCount() const { return m_changes; }

private:
    std::map<std::string, float, std::less<>> m_floats;
    std::map<std::string, Vector4, std::less<>> m_vectors;
    int m_changes = 0;
};

}  // namespace Engine
