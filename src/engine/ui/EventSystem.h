#pragma once
// EventSystem: delivers pointers (the mouse as pointer 0, each touch finger as its own pointer)
// to UI handlers.
//
// Each frame, in the Input stage, it takes one picture of the reachable graphics
// (RaycastTargets: drawing order, sorting layers, masks clipping hits), raycasts every pointer
// of Engine::Input::pointers() over it and sends, per pointer and in this order: pointer down
// (press), pointer up, click, drop and end drag (release), exit and enter (hover changes),
// begin drag (after pixelDragThreshold pixels) and drag; then scroll for the mouse wheel.
// A notification goes to the nearest object at or above the hit that has an active handler
// for it; enter and exit go to every object of the hovered chain that has one (a finger
// hovers while it is down). A press selects the pressed object (currentSelectedGameObject),
// which is how an input field knows it lost the focus. Handlers that raycast during delivery
// (EventPermeate) see the same picture.
// Tests and tools drive it through Engine::Input's Simulate* calls and Runtime::Step, never by
// calling handlers. Main thread only.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/RaycastTargets.h"

namespace Engine {

class EventSystem {
public:
    static bool enabled();
    static void SetEnabled(bool value);
    static int pixelDragThreshold();
    static void SetPixelDragThreshold(int pixels);

    // Every hit at a screen point, front first.
    static std::vector<RaycastResult> RaycastAll(Vector2 screen);
    static bool IsPointerOverGameObject();
    // The mouse pointer's state as handlers last saw it.
    static const PointerEventData& pointerEventData();
    // The object the last press selected (null when it hit nothing that handles pointers).
    static GameObject* currentSelectedGameObject();
    static void SetSelectedGameObject(GameObject* go);

    // One pass over the pointer state of this frame (called from the Input stage).
    static void Process();

    // The nearest object at or above go with an active handler of type H, or null.
    template <class H>
    static GameObject* GetEventHandler(GameObject* go) {
        for (GameObject* current = go; current;) {
            if (FindHandlers<H>(current).size() > 0) return current;
            Transform* parent = current->transform()->parent();
            current = parent ? parent->gameObject() : nullptr;
        }
        return nullptr;
    }
    // Calls fn on every active handler of type H on go; false when there was none.
    template <class H, class Fn>
    static bool Execute(GameObject* go, Fn&& fn) {
        if (!go) return false;
        const auto handlers = FindHandlers<H>(go);
        for (H* handler : handlers)
            fn(*handler);
        return !handlers.empty();
    }

private:
    template <class H>
    static std::vector<H*> FindHandlers(GameObject* go) {
        std::vector<H*> handlers;
        if (!go || go->IsDestroyed() || !go->activeInHierarchy()) return handlers;
        for (const auto& component : go->components()) {
            if (component->IsDestroyed()) continue;
            if (auto* behaviour = dynamic_cast<Behaviour*>(component.get());
                behaviour && !behaviour->enabled())
                continue;
            if (auto* handler = dynamic_cast<H*>(component.get())) handlers.push_back(handler);
        }
        return handlers;
    }
};

}  // namespace Engine
