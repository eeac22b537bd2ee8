#pragma once
// Slider: a value between minValue and maxValue, set in code or by pressing and dragging along
// the slider's rectangle (left to right). onValueChanged runs when the value changes. Its
// fillRect (anchors 0..value) and handleRect (anchored at the value) follow the normalised
// value each time it is set and before every frame's drawing (LateUpdate).
#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIEvent.h"

namespace Engine {

class RectTransform;

class Slider : public Behaviour, public IPointerDownHandler, public IDragHandler {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    UIEvent<float> onValueChanged;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;

    float value() const { return m_value; }
    void SetValue(float v);  // clamps (and rounds for wholeNumbers), notifies on change
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    // Places the fill and the handle for the current value.
    void UpdateVisuals();
    void LateUpdate() override { UpdateVisuals(); }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void Deserialize(const Json& fields, SceneReader& reader) override;

private:
    float Clamp(float v) const;
    void SetFromPointer(const PointerEventData& eventData);
    float m_value = 0;
};

}  // namespace Engine
