#pragma once
// EventPermeate: lets pointer presses through a covering UI element to one target. On
// pointer down, up and click it asks the UI event system for every object under the pointer,
// front first, and sends the same notification to the target when the target is among them
// (only there, and only once); otherwise nothing is sent. The covering element itself keeps
// the press, so nothing else below it sees it. Documents: {"target": link}. Main thread only.
#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/ui/EventHandlers.h"

namespace Core {

class EventPermeate : public Engine::Behaviour,
                      public Engine::IPointerDownHandler,
                      public Engine::IPointerUpHandler,
                      public Engine::IPointerClickHandler {
public:
    Engine::Ref<Engine::GameObject> target;

    void OnPointerDown(Engine::PointerEventData& eventData) override;
    void OnPointerUp(Engine::PointerEventData& eventData) override;
    void OnPointerClick(Engine::PointerEventData& eventData) override;
    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;

private:
    // True when the target is under the pointer (and so should get the notification).
    bool TargetUnderPointer(const Engine::PointerEventData& eventData) const;
};

}  // namespace Core
