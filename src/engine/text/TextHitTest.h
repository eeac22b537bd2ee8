#pragma once
// Where a label's characters are drawn, for code that maps a point to a character (the links of
// a hyperlink label). The boxes come from the cached layout the renderer draws, so wrapping,
// alignment, best fit, styles and sized runs are exactly those on screen; asking lays the label
// out when it was not yet (the renderer then reuses that layout). Main thread.
//
//   auto boxes = Engine::TextRender::CharacterBoxes(label, rect.width, rect.height);
//   // boxes[i]: character i of the shown text, in the rectangle's local space
#include <cstddef>
#include <string_view>
#include <vector>

namespace Engine {
class Text;
}

namespace Engine::TextRender {

struct CharacterBox {
    // Origin at the rectangle's lower-left corner, y up, canvas units: the character's cluster
    // advance across, its line's ascender to descender up.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool shown = false;  // false for a line break and for characters of lines cut by truncation
};

// One box per character the label shows (its DisplayText with the markup removed), in order.
// Characters that share a cluster (a ligature) share its box.
std::vector<CharacterBox> CharacterBoxes(const Text& label, float width, float height);

// The number of characters that markup shows: the index CharacterBoxes gives the character that
// follows it. A prefix of a text counts as the start of the whole text does when it does not
// end inside a tag.
std::size_t ShownLength(std::string_view markup, bool rich);

}  // namespace Engine::TextRender
