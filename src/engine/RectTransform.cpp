/*
 * Turns anchors, pivot, anchored position and size delta into a rectangle and a local position.
 * These are computed on demand by asking up the chain of parent rectangles, so a change in a
 * parent shows at once. The setters work backwards and store the result in the same layout fields,
 * while the corner functions carry the rectangle into world coordinates.
 */
#include "engine/RectTransform.h"

#include "engine/SceneReader.h"

namespace Engine {

namespace {
// Null for a root and also for a parent that is a plain Transform; both are then laid out as
// roots.
const RectTransform* ParentRect(const Transform* t) {
    return dynamic_cast<const RectTransform*>(t->parent());
}
}  // namespace

// The size is the size delta plus the anchors' share of the parent. With a parent 800 wide,
// anchors 0 to 1 and a delta of -20, the width is 780, and a pivot of 0.5 puts x at -390.
Rect RectTransform::rect() const {
    Vector2 size = sizeDelta;
    if (const RectTransform* parentRect = ParentRect(this)) {
        const Rect p = parentRect->rect();
        size.x += p.width * (anchorMax.x - anchorMin.x);
        size.y += p.height * (anchorMax.y - anchorMin.y);
    }
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

// The point in the parent's coordinates from which anchoredPosition is measured: the pivot's place
// between the two anchors. A centred parent 800 wide has x = -400, so with both anchors at 1 the
// reference is 400.
Vector2 RectTransform::AnchorReference() const {
    const RectTransform* parentRect = ParentRect(this);
    if (!parentRect) return {};
    const Rect p = parentRect->rect();
    const Vector2 anchor{anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x,
                         anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y};
    return {p.x + p.width * anchor.x, p.y + p.height * anchor.y};
}

// Must use the same formula as rect(), or a top-down walk would lay out differently from a direct
// query.
Rect RectTransform::RectIn(const Rect& p) const {
    const Vector2 size{sizeDelta.x + p.width * (anchorMax.x - anchorMin.x),
                       sizeDelta.y + p.height * (anchorMax.y - anchorMin.y)};
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vector3 RectTransform::LocalPositionIn(const Rect& p) const {
    const Vector2 anchor{anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x,
                         anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y};
    return {p.x + p.width * anchor.x + anchoredPosition.x, p.y + p.height * anchor.y + anchoredPosition.y,
            m_localPosition.z};
}

Vector3 RectTransform::localPosition() const {
    const Vector2 ref = AnchorReference();
    return {ref.x + anchoredPosition.x, ref.y + anchoredPosition.y, m_localPosition.z};
}

// Inverse of localPosition(): x and y are stored as an offset from the anchor reference, and only
// z goes into m_localPosition.
void RectTransform::SetLocalPosition(Vector3 position) {
    const Vector2 ref = AnchorReference();
    anchoredPosition = {position.x - ref.x, position.y - ref.y};
    m_localPosition.z = position.z;
}

Vector2 RectTransform::offsetMin() const {
    return {anchoredPosition.x - sizeDelta.x * pivot.x, anchoredPosition.y - sizeDelta.y * pivot.y};
}
Vector2 RectTransform::offsetMax() const {
    return {anchoredPosition.x + sizeDelta.x * (1 - pivot.x),
            anchoredPosition.y + sizeDelta.y * (1 - pivot.y)};
}
void RectTransform::SetOffsetMin(Vector2 value) {
    // The opposite corner is read before sizeDelta changes, because it depends on it. Size and
    // position are then both rewritten, which moves this edge and keeps the other in place.
    const Vector2 max = offsetMax();
    sizeDelta = max - value;
    anchoredPosition = {value.x + sizeDelta.x * pivot.x, value.y + sizeDelta.y * pivot.y};
}
void RectTransform::SetOffsetMax(Vector2 value) {
    const Vector2 min = offsetMin();
    sizeDelta = value - min;
    anchoredPosition = {min.x + sizeDelta.x * pivot.x, min.y + sizeDelta.y * pivot.y};
}

void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
    const Rect r = rect();
    corners[0] = TransformPoint({r.xMin(), r.yMin(), 0});
    corners[1] = TransformPoint({r.xMin(), r.yMax(), 0});
    corners[2] = TransformPoint({r.xMax(), r.yMax(), 0});
    corners[3] = TransformPoint({r.xMax(), r.yMin(), 0});
}

// The smallest upright box around the four corners. All four are compared, since under rotation or
// mirroring the first corner need not be the lowest or leftmost.
Rect RectTransform::WorldRect() const {
    Vector3 c[4];
    GetWorldCorners(c);
    float minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
    for (const auto& p : c) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

void RectTransform::Deserialize(const Json& fields, SceneReader& reader) {
    // The base fields go first, so the layout values below are applied last.
    Transform::Deserialize(fields, reader);
    reader.Read(fields, "anchorMin", anchorMin);
    reader.Read(fields, "anchorMax", anchorMax);
    reader.Read(fields, "pivot", pivot);
    reader.Read(fields, "anchoredPosition", anchoredPosition);
    reader.Read(fields, "sizeDelta", sizeDelta);
}

}  // namespace Engine
