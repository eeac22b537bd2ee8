#pragma once
// FPSDisplay: a frame-time overlay. It keeps its object across scene loads; every frame it
// smooths the unscaled frame time (deltaTime += (frame time - deltaTime) * 0.1), and in the
// GUI stage it draws a white, upper-left label across the top of the screen, h * 2 / 100
// pixels high with that font size (h: screen height, integer arithmetic), reading
// "{0:0.0} ms ({1:0.} fps)" with deltaTime * 1000 and 1 / deltaTime. Main thread only.
#include <string>

#include "engine/Behaviour.h"

namespace Core {

class FPSDisplay : public Engine::Behaviour {
public:
    float deltaTime = 0;

    // The label's text for a smoothed frame time (seconds).
    static std::string FormatText(float deltaTime);

    void Awake() override;
    void Update() override;
    void OnGUI() override;
};

}  // namespace Core
