#pragma once
// Mask: clips the UI below its object to its rectangle. Headless, the mask is its state:
// showMaskGraphic, the rectangle it clips to (ClipRect, world coordinates) and the
// dimension-change notification: in the presenter step (PresenterSystem) a mask whose rect
// transform changed size since it last looked, or looks for the first time, runs
// OnRectTransformDimensionsChange. The mask's own handling there recomputes its clip
// rectangle; components deriving from Mask call it first and then do their part.
// Documents: {"showMaskGraphic": true}. Main thread only.
#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/render/PresenterSystem.h"

namespace Engine {

class RectTransform;

class Mask : public Behaviour, public IPresenterStep {
public:
    bool showMaskGraphic = true;

    RectTransform* rectTransform() const;
    bool MaskEnabled() const { return isActiveAndEnabled(); }
    // The rectangle clipped to, as last recomputed.
    Rect ClipRect() const { return m_clipRect; }

    virtual void OnRectTransformDimensionsChange();

    void Awake() override;
    void PresenterStep(float dt, float unscaledDt) override;
    void Deserialize(const Json& fields, SceneReader& reader) override;

private:
    Rect m_clipRect;
    Vector2 m_lastSize;
    bool m_seen = false;
};

}  // namespace Engine
