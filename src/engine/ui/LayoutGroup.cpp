/*
 * Places children in two independent passes, one per axis, reading each child's sizeDelta and
 * pivot and writing its anchors and anchoredPosition. Along its own axis a group moves a cursor
 * from child to child; across it, every child gets the same padding offset.
 */
#include "engine/ui/LayoutGroup.h"

#include "engine/RectTransform.h"
#include "engine/SceneReader.h"

namespace Engine {

void LayoutGroup::Deserialize(const Json& fields, SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Read(fields, "spacing", spacing);
    if (auto it = fields.find("padding"); it != fields.end() && it->is_object()) {
        reader.Read(*it, "left", padding.left);
        reader.Read(*it, "right", padding.right);
        reader.Read(*it, "top", padding.top);
        reader.Read(*it, "bottom", padding.bottom);
    }
}

std::vector<RectTransform*> LayoutGroup::LayoutChildren() const {
    std::vector<RectTransform*> children;
    for (int i = 0; i < transform()->childCount(); ++i) {
        auto* child = dynamic_cast<RectTransform*>(transform()->GetChild(i));
        // A skipped child takes up neither room nor spacing.
        if (child && child->gameObject()->activeSelf()) children.push_back(child);
    }
    return children;
}

void LayoutGroup::PlaceX(RectTransform* child, float x) {
    child->anchorMin.x = child->anchorMax.x = 0;
    // anchoredPosition locates the pivot, so the width left of it is added: x 10, width 100 and
    // pivot 0.5 give 60.
    child->anchoredPosition.x = x + child->sizeDelta.x * child->pivot.x;
}

void LayoutGroup::PlaceY(RectTransform* child, float y) {
    child->anchorMin.y = child->anchorMax.y = 1;
    // y counts down from the top while local y grows upwards, hence the minus: y 10, height 40 and
    // pivot 0.25 give -40.
    child->anchoredPosition.y = -(y + child->sizeDelta.y * (1 - child->pivot.y));
}

void HorizontalLayoutGroup::SetLayoutHorizontal() {
    float x = padding.left;
    for (RectTransform* child : LayoutChildren()) {
        PlaceX(child, x);
        // With left padding 10, spacing 5 and a first width of 100, the second child starts at
        // 115.
        x += child->sizeDelta.x + spacing;
    }
}

void HorizontalLayoutGroup::SetLayoutVertical() {
    for (RectTransform* child : LayoutChildren())
        PlaceY(child, padding.top);
}

void VerticalLayoutGroup::SetLayoutHorizontal() {
    for (RectTransform* child : LayoutChildren())
        PlaceX(child, padding.left);
}

void VerticalLayoutGroup::SetLayoutVertical() {
    float y = padding.top;
    for (RectTransform* child : LayoutChildren()) {
        PlaceY(child, y);
        y += child->sizeDelta.y + spacing;
    }
}

}  // namespace Engine
