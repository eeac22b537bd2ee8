/*
 * Declares a behaviour that implements four engine drag interfaces, with one replaceable callback
 * behind each; events whose callback is unset are dropped.
 */
#pragma once
// UIDragListener: forwards the drag phases and drops on its object to callbacks.
#include "engine/Behaviour.h"
#include "engine/ui/EventHandlers.h"
#include "ui/PointerCallback.h"

namespace Core {

class UIDragListener : public Engine::Behaviour,
                       public Engine::IBeginDragHandler,
                       public Engine::IDragHandler,
                       public Engine::IEndDragHandler,
                       public Engine::IDropHandler {
public:
    // Returns nothing, so code that needs the listener later has to fetch the component from the
    // object.
    static void Get(Engine::GameObject* go, PointerCallback onStartDrag, PointerCallback onDrag,
                    PointerCallback onEndDrag, PointerCallback onDrop);

    // The callbacks are public so that one can be changed alone; another Get would overwrite all
    // of them.
    PointerCallback onStartDrag;
    PointerCallback onDrag;
    PointerCallback onEndDrag;
    PointerCallback onDrop;

    void OnBeginDrag(Engine::PointerEventData& eventData) override;
    void OnDrag(Engine::PointerEventData& eventData) override;
    void OnEndDrag(Engine::PointerEventData& eventData) override;
    void OnDrop(Engine::PointerEventData& eventData) override;
};

}  // namespace Core
