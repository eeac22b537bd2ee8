/*
 * Turns pointer presses into long-press callbacks by storing the press time and comparing it with
 * the clock in Update; a stored time of 0 means no press is being timed.
 */
#include "ui/UILongPressListener.h"

#include "engine/Time.h"
#include "ui/UIHelper.h"

namespace Core {

UILongPressListener* UILongPressListener::Get(Engine::GameObject* go, std::function<void(bool)> onLongPress,
                                              float time, int mode) {
    auto* listener = UIHelper::CheckComp<UILongPressListener>(go);
    if (!listener) return nullptr;
    listener->onLongPress = std::move(onLongPress);
    listener->time = time;
    listener->mode = mode;
    return listener;
}

void UILongPressListener::OnPointerDown(Engine::PointerEventData&) {
    isCalled = false;
    _downTime = static_cast<float>(Engine::Time::time());
}

void UILongPressListener::Update() {
    if (_downTime <= 0) return;
    if (static_cast<float>(Engine::Time::time()) < _downTime + time) return;
    // Ends the timing before the callback runs, so mode 1 reports once; isCalled stays set for
    // OnPointerUp. With time = 1, a press at 10.0 reports from 11.0.
    if (mode == 1) _downTime = 0;
    isCalled = true;
    if (onLongPress) onLongPress(true);
}

void UILongPressListener::OnPointerUp(Engine::PointerEventData&) {
    _downTime = 0;
    if (isCalled && onLongPress) onLongPress(false);
}

}  // namespace Core
