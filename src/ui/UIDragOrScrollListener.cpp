/*
 * Turns one drag into a horizontal or a vertical one: begin stores the start position, drag events
 * pick an axis once, and later events go to that axis until the end resets the state.
 */
#include "ui/UIDragOrScrollListener.h"

#include <cmath>

namespace Core {
namespace {
void Call(const PointerCallback& callback, Engine::PointerEventData& eventData) {
    if (callback) callback(eventData);
}
}  // namespace

void UIDragOrScrollListener::OnBeginDrag(Engine::PointerEventData& eventData) {
    _dragType = UNDECIDED;
    isDraging = true;
    _startDragPos = eventData.position;
}

// From a start at (100, 100), a move to (125, 140) is vertical: x differs by 25, y by 40. A move
// to (131, 180) is horizontal, because x is tested first and 31 is enough.
void UIDragOrScrollListener::OnDrag(Engine::PointerEventData& eventData) {
    if (_dragType == UNDECIDED) {
        if (std::abs(eventData.position.x - _startDragPos.x) > DECIDE_DISTANCE) {
            _dragType = HORIZONTAL;
            Call(onStartDragX, eventData);
        } else if (std::abs(eventData.position.y - _startDragPos.y) > DECIDE_DISTANCE) {
            _dragType = VERTICAL;
            Call(onStartDragY, eventData);
        }
        // The event that decides the axis raises only the start callback; onDragX or onDragY
        // begins with the next one.
        return;
    }
    Call(_dragType == HORIZONTAL ? onDragX : onDragY, eventData);
}

// A drag that never chose an axis ends without a callback. The state is reset last, so end
// callbacks still see isDraging and dragType() as they were.
void UIDragOrScrollListener::OnEndDrag(Engine::PointerEventData& eventData) {
    if (_dragType == HORIZONTAL) Call(onEndDragX, eventData);
    if (_dragType == VERTICAL) Call(onEndDragY, eventData);
    isDraging = false;
    _dragType = UNDECIDED;
}

void UIDragOrScrollListener::OnPointerClick(Engine::PointerEventData& eventData) {
    if (!isDraging) Call(onClick, eventData);
}

}  // namespace Core
