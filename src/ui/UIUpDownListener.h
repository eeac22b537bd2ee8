/*
 * Declares a component that passes pointer press and release to separate callbacks, set through
 * Get or directly.
 */
#pragma once
// UIUpDownListener: pointer press and release on its object.
#include "engine/Behaviour.h"
#include "engine/ui/EventHandlers.h"
#include "ui/PointerCallback.h"

namespace Core {

class UIUpDownListener : public Engine::Behaviour,
                         public Engine::IPointerUpHandler,
                         public Engine::IPointerDownHandler {
public:
    // Takes the release callback first, then the press callback. Returns null when no listener is
    // available.
    static UIUpDownListener* Get(Engine::GameObject* go, PointerCallback onUp, PointerCallback onDown);

    PointerCallback onUp;
    PointerCallback onDown;

    void OnPointerUp(Engine::PointerEventData& eventData) override;
    void OnPointerDown(Engine::PointerEventData& eventData) override;
};

}  // namespace Core
