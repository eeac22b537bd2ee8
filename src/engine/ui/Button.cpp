/*
 * Forwards a button-0 click to onClick while the control is interactable and active, and reads its
 * settings from a document.
 */
#include "engine/ui/Button.h"

#include "engine/SceneReader.h"

namespace Engine {

void Button::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != 0 || !interactable || !isActiveAndEnabled()) return;
    onClick.Invoke();
}

void Button::Deserialize(const Json& fields, SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Read(fields, "interactable", interactable);
    int t = static_cast<int>(transition);
    // An out-of-range number, such as 4, leaves the current transition unchanged.
    if (reader.Read(fields, "transition", t) && t >= 0 && t <= 3) transition = static_cast<Transition>(t);
}

}  // namespace Engine
