#pragma once
// Button: a clickable control; onClick runs on a pointer click while interactable.
#include "engine/Behaviour.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIEvent.h"

namespace Engine {

class Button : public Behaviour, public IPointerClickHandler {
public:
    enum class Transition { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };
    UIEvent<> onClick;
    bool interactable = true;
    Transition transition = Transition::ColorTint;

    void OnPointerClick(PointerEventData& eventData) override;
    void Deserialize(const Json& fields, SceneReader& reader) override;
};

}  // namespace Engine
