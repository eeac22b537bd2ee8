/*
 * Filters clicks by press length and spacing: the press records its time, and the click handler
 * tests both limits before calling onClick.
 */
#include "ui/UIClickListener.h"

#include "engine/Time.h"
#include "ui/UIHelper.h"

namespace Core {

// An existing listener is reused, so a second call replaces its callback. Returns null for a null
// object.
UIClickListener* UIClickListener::Get(Engine::GameObject* go, PointerCallback onClick) {
    auto* listener = UIHelper::CheckComp<UIClickListener>(go);
    if (listener) listener->onClick = std::move(onClick);
    return listener;
}

void UIClickListener::OnPointerDown(Engine::PointerEventData&) {
    pointerDownTime = static_cast<float>(Engine::Time::time());
}

// With a press at 10.0, a click at 10.2 is accepted; one at 10.6 comes only 0.4 later and is
// dropped. Dropped clicks leave lastClickTime alone, so a short press ending at 10.75 counts
// again.
void UIClickListener::OnPointerClick(Engine::PointerEventData& eventData) {
    const float now = static_cast<float>(Engine::Time::time());
    if (now - pointerDownTime > MAX_PRESS_TIME) return;
    if (now - lastClickTime < MIN_CLICK_INTERVAL) return;
    lastClickTime = now;
    if (onClick) onClick(eventData);
}

}  // namespace Core
