/*
 * Finds a graphic's canvas and rect transform afresh on each call, so reparenting needs no cache
 * update, and loads its colour and raycast flag.
 */
#include "engine/ui/Graphic.h"

#include "engine/RectTransform.h"
#include "engine/SceneReader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UISystem.h"

namespace Engine {

Canvas* Graphic::canvas() const {
    return gameObject() ? gameObject()->GetComponentInParent<Canvas>() : nullptr;
}

RectTransform* Graphic::rectTransform() const {
    // Null when the object has a plain Transform, so callers must check.
    return dynamic_cast<RectTransform*>(transform());
}

void Graphic::Awake() {
    UISystem::Ensure();
}

void Graphic::Deserialize(const Json& fields, SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Read(fields, "color", color);
    reader.Read(fields, "raycastTarget", raycastTarget);
}

}  // namespace Engine
