#pragma once
// UIEnterExitListener: pointer enter and exit, the enter optionally delayed (Observable.Delay).
// Leaving before the delay has run out calls onExit and never onEnter.
#include <cstdint>

#include "engine/Behaviour.h"
#include "engine/ui/EventHandlers.h"
#include "ui/PointerCallback.h"

namespace Core {

class UIEnterExitListener : public Engine::Behaviour,
                            public Engine::IPointerEnterHandler,
                            public Engine::IPointerExitHandler {
public:
    static UIEnterExitListener* Get(Engine::GameObject* go, PointerCallback onEnter, PointerCallback onExit,
                                    float delay);

    PointerCallback onEnter;
    PointerCallback onExit;

    std::int64_t pendingTimerId() const { return _showTimerId; }

    void OnPointerEnter(Engine::PointerEventData& eventData) override;
    void OnPointerExit(Engine::PointerEventData& eventData) override;
    void OnDestroy() override;

private:
    void EnterStep();
    void CancelTimer();

    float _delay = 0;
    std::int64_t _showTimerId = 0;
    Engine::PointerEventData _data;
};

}  // namespace Core
