/*
 * Turns a delivered click into onClick and works out the tint for the button's state on request.
 * No pointer state is kept here: CurrentTint reads the event system's mouse record and the live
 * mouse button on each call, so the tint follows the latest pass without any notification to the
 * button.
 */
#include "engine/ui/Button.h"

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/SceneReader.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace Engine {

void Button::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != 0 || !interactable || !isActiveAndEnabled()) return;
    onClick.Invoke();
}

Color Button::CurrentTint() const {
    Color c = colors.normalColor;
    const PointerEventData& data = EventSystem::pointerEventData();
    // The hit is often a child such as a label, so the walk goes up from it until it meets this
    // button. A null hit gives false.
    auto isSelfOrBelow = [this](GameObject* go) {
        for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
            if (t->gameObject() == gameObject()) return true;
        return false;
    };
    // The order sets the priority: disabled beats pressed, and pressed beats highlighted.
    if (!interactable) {
        c = colors.disabledColor;
    } else if (data.pointerPress.Get() == gameObject() && Input::GetMouseButton(0)) {
        c = colors.pressedColor;
    } else if (isSelfOrBelow(data.pointerEnter.Get())) {
        c = colors.highlightedColor;
    }
    const float m = colors.colorMultiplier;
    return {Mathf::Clamp01(c.r * m), Mathf::Clamp01(c.g * m), Mathf::Clamp01(c.b * m),
            Mathf::Clamp01(c.a * m)};
}

void Button::Deserialize(const Json& fields, SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Read(fields, "interactable", interactable);
    int t = static_cast<int>(transition);
    // Only 0 to 3 name a transition; any other number leaves the present one in place.
    if (reader.Read(fields, "transition", t) && t >= 0 && t <= 3) transition = static_cast<Transition>(t);
    reader.Link(fields, "targetGraphic", targetGraphic);
    reader.Read(fields, "normalColor", colors.normalColor);
    reader.Read(fields, "highlightedColor", colors.highlightedColor);
    reader.Read(fields, "pressedColor", colors.pressedColor);
    reader.Read(fields, "disabledColor", colors.disabledColor);
    reader.Read(fields, "colorMultiplier", colors.colorMultiplier);
}

}  // namespace Engine
