#pragma once
// GraphicRaycaster: makes the graphics of its canvas (and of nested canvases below it)
// reachable by the UI event system.
#include "engine/Behaviour.h"

namespace Engine {
class GraphicRaycaster : public Behaviour {
public:
    bool ignoreReversedGraphics = true;
    void Awake() override;
};
}  // namespace Engine
