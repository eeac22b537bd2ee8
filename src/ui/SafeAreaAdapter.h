#pragma once
// SafeAreaAdapter: fits its panel into the device's safe area (Helper::PlatformHelper::
// SafeArea). In each of its first 10 frames it reads the safe area and, when it differs from
// the last one applied, sets the panel's anchors: with W, H the screen size and
// a = max(x, W - width) of the safe area, anchorMin (a / W, 0) and anchorMax
// ((W - a) / W, height / H): inset by a on both sides, from the bottom, as high as the safe
// area. Later changes are not followed. Needs the Observable behaviour (frame timers).
// Main thread only.
#include <utility>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/RectTransform.h"

namespace Core {

class SafeAreaAdapter : public Engine::Behaviour {
public:
    static constexpr int REFRESH_FRAMES = 10;

    Engine::Ref<Engine::RectTransform> Panel;
    Engine::Rect _lastSafeArea{};

    // The anchors (min, max) that fit a panel to safeArea on a width × height screen.
    static std::pair<Engine::Vector2, Engine::Vector2> FitAnchors(Engine::Rect safeArea, float width,
                                                                  float height);

    void Awake() override;
    void Start() override;

private:
    void Refresh();
    void ApplySafeArea(Engine::Rect r);
};

}  // namespace Core
