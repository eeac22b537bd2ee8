#pragma once
// LayoutGroup: places the active children of its rect transform one after another.
// Children are anchored to the group's upper-left corner and keep their size; padding and
// spacing are in the group's local units. SetLayoutHorizontal computes the x placement and
// SetLayoutVertical the y placement; the UI stage does both every frame for active groups.
#include <vector>

#include "engine/Behaviour.h"

namespace Engine {

class RectTransform;

struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Behaviour {
public:
    RectOffset padding;
    float spacing = 0;

    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
    void Deserialize(const Json& fields, SceneReader& reader) override;

protected:
    std::vector<RectTransform*> LayoutChildren() const;
    // Positions a child's upper-left corner at (x, -y) from the group's upper-left corner.
    static void PlaceX(RectTransform* child, float x);
    static void PlaceY(RectTransform* child, float y);
};

class HorizontalLayoutGroup : public LayoutGroup {
public:
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class VerticalLayoutGroup : public LayoutGroup {
public:
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

}  // namespace Engine
