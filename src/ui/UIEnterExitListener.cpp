/*
 * Reports pointer enter, at once or through a timer, and pointer exit. _showTimerId is the shared
 * state: 0 means no timer is waiting, and enter, exit and destruction all go through CancelTimer
 * to keep it so.
 */
#include "ui/UIEnterExitListener.h"

#include "core/Observable.h"
#include "ui/UIHelper.h"

namespace Core {

UIEnterExitListener* UIEnterExitListener::Get(Engine::GameObject* go, PointerCallback onEnter,
                                              PointerCallback onExit, float delay) {
    auto* listener = UIHelper::CheckComp<UIEnterExitListener>(go);
    if (!listener) return nullptr;
    listener->onEnter = std::move(onEnter);
    listener->onExit = std::move(onExit);
    // A timer already running keeps its old delay, but calls the new onEnter when it fires.
    listener->_delay = delay;
    return listener;
}

void UIEnterExitListener::OnPointerEnter(Engine::PointerEventData& eventData) {
    // Copied because the delayed onEnter runs after this event's reference may have ended.
    _data = eventData;
    if (_delay <= 0) {
        EnterStep();
        return;
    }
    CancelTimer();  // a second enter restarts the delay instead of leaving a timer behind
    Engine::Ref<UIEnterExitListener> self(this);
    _showTimerId = Common::Observable::Delay(_delay, [self] {
        if (UIEnterExitListener* listener = self.Get()) listener->EnterStep();
    });
}

// Shared by the immediate and the delayed path. The id is cleared after the callback, so during a
// delayed onEnter pendingTimerId() is still non-zero.
void UIEnterExitListener::EnterStep() {
    if (onEnter) onEnter(_data);
    CancelTimer();
}

void UIEnterExitListener::OnPointerExit(Engine::PointerEventData& eventData) {
    if (onExit) onExit(eventData);
    CancelTimer();
}

void UIEnterExitListener::CancelTimer() {
    if (_showTimerId == 0) return;
    Common::Observable::RemoveTimer(_showTimerId);
    _showTimerId = 0;
}

// Drops a waiting timer with its listener; the Ref check in the timer callback covers the case
// where it runs anyway.
void UIEnterExitListener::OnDestroy() {
    CancelTimer();
}

}  // namespace Core
