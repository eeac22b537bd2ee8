/*
 * Gives a renderer its private material on demand and loads its settings from a document.
 * m_ownsMaterial records whether sharedMaterial already holds the private copy.
 */
#include "engine/render/Renderer.h"

#include "engine/GameObject.h"
#include "engine/SceneReader.h"
#include "engine/render/SharedMaterials.h"

namespace Engine {

std::shared_ptr<Material> Renderer::material() {
    if (!sharedMaterial) return nullptr;
    if (!m_ownsMaterial) {
        // The copy replaces sharedMaterial itself, so later reads of either see it, while other
        // renderers keep the original.
        sharedMaterial = sharedMaterial->Clone(sharedMaterial->name + " (Instance)");
        m_ownsMaterial = true;
    }
    return sharedMaterial;
}

bool Renderer::isVisible() const {
    return enabled && gameObject() && gameObject()->activeInHierarchy() && !IsDestroyed();
}

void Renderer::Deserialize(const Json& fields, SceneReader& reader) {
    Component::Deserialize(fields, reader);
    reader.Read(fields, "sortingOrder", sortingOrder);
    reader.Read(fields, "sortingLayerName", sortingLayerName);
    reader.Read(fields, "enabled", enabled);
    std::string materialName;
    if (reader.Read(fields, "material", materialName)) {
        sharedMaterial = SharedMaterials::Get(materialName);
        // The material now comes from the shared set again, so the next material() call must clone
        // it.
        m_ownsMaterial = false;
    }
}

}  // namespace Engine
