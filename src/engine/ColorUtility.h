#pragma once
// ColorUtility: HTML colour texts. TryParseHtmlString reads "#RGB", "#RGBA", "#RRGGBB",
// "#RRGGBBAA" and the names red, cyan, blue, darkblue, lightblue, purple, yellow, lime,
// fuchsia, white, silver, grey, black, orange, brown, maroon, green, olive, navy, teal, aqua,
// magenta; anything else leaves the colour alone and returns false.
#include <string_view>

#include "engine/Math.h"

namespace Engine {

class ColorUtility {
public:
    static bool TryParseHtmlString(std::string_view text, Color& color);
};

}  // namespace Engine
