#pragma once
// UIDragOrScrollListener: a drag that becomes horizontal or vertical once it has moved more
// than 30 pixels from where it began (horizontal tested first), plus a click that is ignored
// while a drag is in progress. The callbacks are public fields set by the caller.
#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/ui/EventHandlers.h"
#include "ui/PointerCallback.h"

namespace Core {

class UIDragOrScrollListener : public Engine::Behaviour,
                               public Engine::IBeginDragHandler,
                               public Engine::IDragHandler,
                               public Engine::IEndDragHandler,
                               public Engine::IPointerClickHandler {
public:
    static constexpr float DECIDE_DISTANCE = 30;
    static constexpr int UNDECIDED = 0, HORIZONTAL = 1, VERTICAL = 2;

    bool isDraging = false;
    PointerCallback onClick;
    PointerCallback onStartDragX, onDragX, onEndDragX;
    PointerCallback onStartDragY, onDragY, onEndDragY;

    int dragType() const { return _dragType; }

    void OnBeginDrag(Engine::PointerEventData& eventData) override;
    void OnDrag(Engine::PointerEventData& eventData) override;
    void OnEndDrag(Engine::PointerEventData& eventData) override;
    void OnPointerClick(Engine::PointerEventData& eventData) override;

private:
    Engine::Vector2 _startDragPos;
    int _dragType = UNDECIDED;
};

}  // namespace Core
