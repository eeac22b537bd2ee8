#pragma once
// CanvasScaler: the scale factor of a root canvas. ScaleWithScreenSize blends, in log space,
// between fitting the reference width (match 0) and the reference height (match 1).
#include "engine/Behaviour.h"
#include "engine/Math.h"

namespace Engine {

class CanvasScaler : public Behaviour {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0;  // 0 width, 1 height
    float scaleFactor = 1;         // for ConstantPixelSize

    float ComputeScaleFactor() const;
    void Deserialize(const Json& fields, SceneReader& reader) override;
};

}  // namespace Engine
