#pragma once
// UILongPressListener: reports a press held for `time` seconds (game time). Mode 1 reports
// once per press; any other mode reports every frame while held. The release reports false
// when a long press was reported during that press.
#include <functional>

#include "engine/Behaviour.h"
#include "engine/ui/EventHandlers.h"

namespace Core {

class UILongPressListener : public Engine::Behaviour,
                            public Engine::IPointerDownHandler,
                            public Engine::IPointerUpHandler {
public:
    static UILongPressListener* Get(Engine::GameObject* go, std::function<void(bool)> onLongPress, float time,
                                    int mode = 1);

    int mode = 1;
    bool isCalled = false;
    std::function<void(bool)> onLongPress;
    float time = 1;

    void OnPointerDown(Engine::PointerEventData& eventData) override;
    void OnPointerUp(Engine::PointerEventData& eventData) override;
    void Update() override;

private:
    float _downTime = 0;
};

}  // namespace Core
