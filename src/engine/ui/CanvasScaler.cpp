/*
 * Computes a canvas's scale factor, either as a fixed number or from the ratios of screen size to
 * reference size.
 */
#include "engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneReader.h"
#include "engine/Screen.h"

namespace Engine {

float CanvasScaler::ComputeScaleFactor() const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    const float w = static_cast<float>(Screen::width());
    const float h = static_cast<float>(Screen::height());
    // Keeps zero out of the divisions and non-positive ratios out of log2 below.
    if (w <= 0 || h <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    const float sx = w / referenceResolution.x;
    const float sy = h / referenceResolution.y;
    // For a 1600x600 screen and an 800x600 reference the ratios are 2 and 1: Expand gives 1, so
    // the whole reference area fits, and Shrink gives 2.
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand:
            return std::min(sx, sy);
        case ScreenMatchMode::Shrink:
            return std::max(sx, sy);
        case ScreenMatchMode::MatchWidthOrHeight:
            break;
    }
    const float match = Mathf::Clamp01(matchWidthOrHeight);
    // Blending logarithms lets opposite ratios cancel: 2 and 0.5 at match 0.5 give 0.5 - 0.5 = 0,
    // hence a factor of 1, where a plain average would give 1.25.
    const float logScale = std::log2(sx) * (1 - match) + std::log2(sy) * match;
    return std::exp2(logScale);
}

void CanvasScaler::Deserialize(const Json& fields, SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    int mode = static_cast<int>(uiScaleMode);
    if (reader.Read(fields, "uiScaleMode", mode) && (mode == 0 || mode == 1))
        uiScaleMode = static_cast<ScaleMode>(mode);
    reader.Read(fields, "referenceResolution", referenceResolution);
    int match = static_cast<int>(screenMatchMode);
    if (reader.Read(fields, "screenMatchMode", match) && match >= 0 && match <= 2)
        screenMatchMode = static_cast<ScreenMatchMode>(match);
    reader.Read(fields, "matchWidthOrHeight", matchWidthOrHeight);
    reader.Read(fields, "scaleFactor", scaleFactor);
}

}  // namespace Engine
