#pragma once
// RectTransform: a UI rectangle placed by anchors in its parent's rectangle.
// A root rect transform (no rect-transform parent) spans its own sizeDelta from its position:
// canvases set that to the screen size.
#include "engine/Transform.h"

namespace Engine {

class RectTransform final : public Transform {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100, 100};

    // The rectangle in local coordinates (origin at the pivot).
    Rect rect() const;
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsetMin(Vector2 value);
    void SetOffsetMax(Vector2 value);
    // Lower left, upper left, upper right, lower right, in world coordinates.
    void GetWorldCorners(Vector3 corners[4]) const;
    Rect WorldRect() const;

    Vector3 localPosition() const override;
    // rect() and localPosition() for a given parent rectangle (what a top-down walk that
    // already knows the parent's rectangle uses instead of asking up the hierarchy again).
    Rect RectIn(const Rect& parentRect) const;
    Vector3 LocalPositionIn(const Rect& parentRect) const;
    void SetLocalPosition(Vector3 position) override;

    void Deserialize(const Json& fields, SceneReader& reader) override;

private:
    Vector2 AnchorReference() const;
};

}  // namespace Engine
