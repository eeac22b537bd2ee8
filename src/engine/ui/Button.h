#pragma once
// Button: a clickable control; onClick runs on a pointer click while interactable. With the
// ColorTint transition its target graphic (targetGraphic, else the graphic on the same object)
// is drawn tinted by colors for its state: disabled when not interactable, pressed while the
// press it took is held, highlighted while the pointer is over it, else normal (state read from
// the event system; the tint multiplies the graphic's colour and never changes it).
#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIEvent.h"

namespace Engine {

class Graphic;

struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
    Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1};
    Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
    float colorMultiplier = 1;
};

class Button : public Behaviour, public IPointerClickHandler {
public:
    enum class Transition { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };
    UIEvent<> onClick;
    bool interactable = true;
    Transition transition = Transition::ColorTint;
    Ref<Graphic> targetGraphic;
    ColorBlock colors;

    // The tint of the target graphic in the button's current state.
    Color CurrentTint() const;

    void OnPointerClick(PointerEventData& eventData) override;
    void Deserialize(const Json& fields, SceneReader& reader) override;
};

}  // namespace Engine
