/*
 * Keeps one number within a range and converts it to and from a 0..1 fraction, which both the
 * pointer and the visuals work in. A press or drag becomes a fraction of the rectangle's width and
 * ends in SetValue, the one place that notifies listeners. Loading goes through
 * SetValueWithoutNotify instead.
 */
#include "engine/ui/Slider.h"

#include <cmath>

#include "engine/RectTransform.h"
#include "engine/SceneReader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransformUtility.h"

namespace Engine {

float Slider::Clamp(float v) const {
    float lo = minValue, hi = maxValue;
    // A reversed range is allowed: with minValue 10 and maxValue 0, the value 7 passes and its
    // normalised value is 0.3.
    if (lo > hi) std::swap(lo, hi);
    v = Mathf::Clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float v) {
    const float clamped = Clamp(v);
    // Compared after clamping, so dragging on past an end does not notify again. The new value is
    // stored before the listeners run, so they can read it back.
    if (clamped == m_value) return;
    m_value = clamped;
    onValueChanged.Invoke(m_value);
}

void Slider::SetValueWithoutNotify(float v) {
    m_value = Clamp(v);
}

float Slider::normalizedValue() const {
    // An empty range gives 0 instead of dividing by zero.
    return maxValue == minValue ? 0 : (m_value - minValue) / (maxValue - minValue);
}

void Slider::SetNormalizedValue(float t) {
    SetValue(minValue + (maxValue - minValue) * Mathf::Clamp01(t));
}

void Slider::SetFromPointer(const PointerEventData& eventData) {
    auto* rect = dynamic_cast<RectTransform*>(transform());
    if (!rect || !interactable) return;
    Canvas* canvas = gameObject()->GetComponentInParent<Canvas>();
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(
            rect, eventData.position, canvas ? canvas->eventCamera() : nullptr, local))
        return;
    const Rect r = rect->rect();
    // With the left edge at -50 and width 200, local x 0 gives 0.25; points beyond either end are
    // clamped.
    if (r.width > 0) SetNormalizedValue((local.x - r.x) / r.width);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    SetFromPointer(eventData);
}
void Slider::OnDrag(PointerEventData& eventData) {
    SetFromPointer(eventData);
}

void Slider::UpdateVisuals() {
    const float t = normalizedValue();
    if (RectTransform* fill = fillRect.Get()) {
        fill->anchorMin = {0, fill->anchorMin.y};
        fill->anchorMax = {t, fill->anchorMax.y};
    }
    if (RectTransform* handle = handleRect.Get()) {
        handle->anchorMin = {t, handle->anchorMin.y};
        handle->anchorMax = {t, handle->anchorMax.y};
    }
}

void Slider::Deserialize(const Json& fields, SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Read(fields, "minValue", minValue);
    reader.Read(fields, "maxValue", maxValue);
    reader.Read(fields, "wholeNumbers", wholeNumbers);
    reader.Read(fields, "interactable", interactable);
    reader.Link(fields, "fillRect", fillRect);
    reader.Link(fields, "handleRect", handleRect);
    // Read after the limits and wholeNumbers, because clamping depends on them.
    float v = m_value;
    if (reader.Read(fields, "value", v)) SetValueWithoutNotify(v);
}

}  // namespace Engine
