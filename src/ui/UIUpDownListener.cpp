/*
 * Forwards pointer release and press events to two stored callbacks, which Get installs on the
 * object's listener; an empty callback is skipped.
 */
#include "ui/UIUpDownListener.h"

#include "ui/UIHelper.h"

namespace Core {

UIUpDownListener* UIUpDownListener::Get(Engine::GameObject* go, PointerCallback onUp,
                                        PointerCallback onDown) {
    auto* listener = UIHelper::CheckComp<UIUpDownListener>(go);
    if (!listener) return nullptr;
    // Replaces callbacks set by an earlier Get on the same listener.
    listener->onUp = std::move(onUp);
    listener->onDown = std::move(onDown);
    return listener;
}

void UIUpDownListener::OnPointerUp(Engine::PointerEventData& eventData) {
    if (onUp) onUp(eventData);
}

void UIUpDownListener::OnPointerDown(Engine::PointerEventData& eventData) {
    if (onDown) onDown(eventData);
}

}  // namespace Core
