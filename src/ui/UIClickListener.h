#pragma once
// UIClickListener: a debounced click. A click counts only when the press lasted at most
// 0.25 s and at least 0.5 s passed since the last accepted click (game time).
#include <limits>

#include "engine/Behaviour.h"
#include "engine/ui/EventHandlers.h"
#include "ui/PointerCallback.h"

namespace Core {

class UIClickListener : public Engine::Behaviour,
                        public Engine::IPointerDownHandler,
                        public Engine::IPointerClickHandler {
public:
    static constexpr float MAX_PRESS_TIME = 0.25f;
    static constexpr float MIN_CLICK_INTERVAL = 0.5f;

    static UIClickListener* Get(Engine::GameObject* go, PointerCallback onClick);

    PointerCallback onClick;
    // No click accepted yet: the first click is never held back by the interval.
    float lastClickTime = -std::numeric_limits<float>::infinity();
    float pointerDownTime = 0;

    void OnPointerDown(Engine::PointerEventData& eventData) override;
    void OnPointerClick(Engine::PointerEventData& eventData) override;
};

}  // namespace Core
