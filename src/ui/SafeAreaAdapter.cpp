/*
 * Fits a panel between the screen's unusable edges. Awake stores the panel, Start schedules
 * Refresh for the first frames, and Refresh hands only a changed area to ApplySafeArea, which
 * takes the anchors from FitAnchors.
 */
#include "ui/SafeAreaAdapter.h"

#include <algorithm>

#include "core/Observable.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "sdk/PlatformHelper.h"

namespace Core {

std::pair<Engine::Vector2, Engine::Vector2> SafeAreaAdapter::FitAnchors(Engine::Rect safeArea, float width,
                                                                        float height) {
    // A screen without a size gives full-stretch anchors instead of a division by zero.
    if (width <= 0 || height <= 0) return {{0, 0}, {1, 1}};
    // A cutout on one side insets both, keeping the panel centred: on a width of 2400, a safe
    // width of 2300 gives a = 100 whether x is 0 or 100, so the anchors run from 100/2400 to
    // 2300/2400.
    const float a = std::max(safeArea.x, width - safeArea.width);
    return {{a / width, 0}, {(width - a) / width, safeArea.height / height}};
}

void SafeAreaAdapter::Awake() {
    Panel = gameObject()->rectTransform();
}

void SafeAreaAdapter::Start() {
    // The timer can outlive this object, so it holds a reference that is checked at each tick, not
    // a bare this.
    Engine::Ref<SafeAreaAdapter> self(this);
    Common::Observable::DelayFrame(
        1,
        [self] {
            if (SafeAreaAdapter* adapter = self.Get()) adapter->Refresh();
        },
        REFRESH_FRAMES);
}

void SafeAreaAdapter::Refresh() {
    const Engine::Rect safeArea = Helper::PlatformHelper::SafeArea();
    if (safeArea != _lastSafeArea) ApplySafeArea(safeArea);
}

void SafeAreaAdapter::ApplySafeArea(Engine::Rect r) {
    _lastSafeArea = r;
    Engine::RectTransform* panel = Panel.Get();
    if (!panel) return;
    const auto [anchorMin, anchorMax] = FitAnchors(r, static_cast<float>(Engine::Screen::width()),
                                                   static_cast<float>(Engine::Screen::height()));
    panel->anchorMin = anchorMin;
    panel->anchorMax = anchorMax;
}

}  // namespace Core
