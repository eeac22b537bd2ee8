#pragma once
// ColorHelper: rich-text colour markup "<color=#RRGGBBAA>text</color>" and its hex digits.
// Pure functions, safe from any thread.
#include <string>
#include <string_view>

#include "engine/Math.h"

namespace Core {

class ColorHelper {
public:
    // Each channel x 255, clamped to 0..255 and rounded half to even, as "RRGGBBAA" upper-case.
    static std::string ColorToHex(const Engine::Color& color);
    // Reads the byte pairs at 0, 2, 4 and 6 (red, green, blue, alpha) and divides by 255. A
    // missing or non-hex pair reads as 0 for red, green and blue and as 255 for alpha.
    static Engine::Color HexToColor(std::string_view hex);
    static std::string ToColor(std::string_view str, std::string_view hex);
    static std::string ToColor(std::string_view str, const Engine::Color& color);
};

}  // namespace Core
