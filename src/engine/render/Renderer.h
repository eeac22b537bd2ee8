#pragma once
// Renderer: what draws an object (particles, trails): its sorting order among the renderers
// of its sorting layer, an enabled flag of its own, and a material. sharedMaterial is the
// material as content assigned it, possibly shared with other renderers; material() gives the
// renderer a private copy on first use (named "<name> (Instance)") and keeps it from then on.
// Documents: {"sortingOrder": 0, "sortingLayerName": "Default", "enabled": true,
// "material": "<shared material name>"}. Headless: nothing is drawn. Main thread only.
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/render/Material.h"

namespace Engine {

class Renderer : public Component {
public:
    int sortingOrder = 0;
    std::string sortingLayerName = "Default";
    bool enabled = true;
    std::shared_ptr<Material> sharedMaterial;

    // The renderer's own material (a copy of sharedMaterial made on first use); null when it
    // has no material at all.
    std::shared_ptr<Material> material();
    // Drawn this frame: enabled on an active object.
    bool isVisible() const;

    void Deserialize(const Json& fields, SceneReader& reader) override;

private:
    bool m_ownsMaterial = false;
};

}  // namespace Engine
