/*
 * Stores the world rectangle a mask clips to and recomputes it from the presenter step when the
 * local size differs from the last one seen, so the virtual handler does not run on every step.
 */
#include "engine/ui/Mask.h"

#include "engine/RectTransform.h"
#include "engine/SceneReader.h"

namespace Engine {

RectTransform* Mask::rectTransform() const {
    return dynamic_cast<RectTransform*>(transform());
}

void Mask::OnRectTransformDimensionsChange() {
    if (const RectTransform* rect = rectTransform()) m_clipRect = rect->WorldRect();
}

void Mask::Awake() {
    PresenterSystem::Ensure();
}

void Mask::PresenterStep(float /*dt*/, float /*unscaledDt*/) {
    const RectTransform* rect = rectTransform();
    if (!rect) return;
    const Rect local = rect->rect();
    const Vector2 size{local.width, local.height};
    // m_seen lets the first look through even if the size equals the initial m_lastSize.
    if (m_seen && size == m_lastSize) return;
    m_seen = true;
    m_lastSize = size;
    OnRectTransformDimensionsChange();
}

void Mask::Deserialize(const Json& fields, SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Read(fields, "showMaskGraphic", showMaskGraphic);
}

}  // namespace Engine
