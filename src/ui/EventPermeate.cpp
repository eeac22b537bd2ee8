/*
 * Forwards pointer down, up and click from a covering element to one linked target. Each handler
 * asks TargetUnderPointer first and, on a hit, runs the matching handler interface on the target
 * with the same event data. Nothing is remembered between events, so each is tested at its own
 * position.
 */
#include "ui/EventPermeate.h"

#include "engine/SceneReader.h"
#include "engine/ui/EventSystem.h"

namespace Core {

bool EventPermeate::TargetUnderPointer(const Engine::PointerEventData& eventData) const {
    Engine::GameObject* go = target.Get();
    if (!go) return false;
    // Hits are compared by object identity, so a hit on a child of the target does not count
    // unless the target itself is in the list.
    for (const Engine::RaycastResult& hit : Engine::EventSystem::RaycastAll(eventData.position))
        if (hit.gameObject == go) return true;
    return false;
}

void EventPermeate::OnPointerDown(Engine::PointerEventData& eventData) {
    if (!TargetUnderPointer(eventData)) return;
    Engine::EventSystem::Execute<Engine::IPointerDownHandler>(
        target.Get(), [&](Engine::IPointerDownHandler& h) { h.OnPointerDown(eventData); });
}

void EventPermeate::OnPointerUp(Engine::PointerEventData& eventData) {
    if (!TargetUnderPointer(eventData)) return;
    Engine::EventSystem::Execute<Engine::IPointerUpHandler>(
        target.Get(), [&](Engine::IPointerUpHandler& h) { h.OnPointerUp(eventData); });
}

void EventPermeate::OnPointerClick(Engine::PointerEventData& eventData) {
    if (!TargetUnderPointer(eventData)) return;
    Engine::EventSystem::Execute<Engine::IPointerClickHandler>(
        target.Get(), [&](Engine::IPointerClickHandler& h) { h.OnPointerClick(eventData); });
}

void EventPermeate::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Link(fields, "target", target);
}

}  // namespace Core
