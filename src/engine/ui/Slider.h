#pragma once
// Slider: a value between minValue and maxValue, set in code or by pressing and dragging along
// the slider's rectangle (left to right). onValueChanged runs when the value changes.
#include "engine/Behaviour.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIEvent.h"

namespace Engine {

class Slider : public Behaviour, public IPointerDownHandler, public IDragHandler {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    UIEvent<float> onValueChanged;

    float value() const { return m_value; }
    void SetValue(float v);  // clamps (and rounds for wholeNumbers), notifies on change
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void Deserialize(const Json& fields, SceneReader& reader) override;

private:
    float Clamp(float v) const;
    void SetFromPointer(const PointerEventData& eventData);
    float m_value = 0;
};

}  // namespace Engine
