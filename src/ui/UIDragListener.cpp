/*
 * Attaches the listener and passes each engine event straight to its callback, keeping no drag
 * state between events.
 */
#include "ui/UIDragListener.h"

#include "ui/UIHelper.h"

namespace Core {

// Reuses a listener already on the object and overwrites all four callbacks, so an argument left
// empty switches off what an earlier call had set. A null object is ignored.
void UIDragListener::Get(Engine::GameObject* go, PointerCallback onStartDrag, PointerCallback onDrag,
                         PointerCallback onEndDrag, PointerCallback onDrop) {
    auto* listener = UIHelper::CheckComp<UIDragListener>(go);
    if (!listener) return;
    listener->onStartDrag = std::move(onStartDrag);
    listener->onDrag = std::move(onDrag);
    listener->onEndDrag = std::move(onEndDrag);
    listener->onDrop = std::move(onDrop);
}

void UIDragListener::OnBeginDrag(Engine::PointerEventData& eventData) {
    if (onStartDrag) onStartDrag(eventData);
}
void UIDragListener::OnDrag(Engine::PointerEventData& eventData) {
    if (onDrag) onDrag(eventData);
}
void UIDragListener::OnEndDrag(Engine::PointerEventData& eventData) {
    if (onEndDrag) onEndDrag(eventData);
}
void UIDragListener::OnDrop(Engine::PointerEventData& eventData) {
    if (onDrop) onDrop(eventData);
}

}  // namespace Core
