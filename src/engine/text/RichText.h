#pragma once
// Rich-text markup of UI labels: "<color=C>...</color>" where C is an HTML colour
// ("#RRGGBB", "#RRGGBBAA", "#RGB", "#RGBA" or a colour name, engine/ColorUtility.h), nested;
// "<b>", "<i>" and "<size=N>" with their closing tags are removed (drawn in the label's own
// style and size). A tag that does not parse, or a closing tag with nothing open, stays as
// literal text; a colour left open runs to the end of the text.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace Engine::TextRender {

struct StyledText {
    std::u32string chars;               // the shown characters
    std::vector<std::int32_t> colorOf;  // per character: index into colors, or -1 (the label's colour)
    std::vector<Color> colors;
};

// With rich false every character is shown as written.
StyledText ParseRichText(const std::u32string& text, bool rich);
// The same into out (capacities reused).
void ParseRichText(const std::u32string& text, bool rich, StyledText& out);
// The same, taking text's buffer when there is no markup (text is left with out's old buffer).
void ParseRichText(std::u32string&& text, bool rich, StyledText& out);

}  // namespace Engine::TextRender
