#pragma once
// Rich-text markup of UI labels, parsed left to right:
//   "<color=C>...</color>"  C an HTML colour ("#RRGGBB", "#RRGGBBAA", "#RGB", "#RGBA" or a
//                           colour name, engine/ColorUtility.h)
//   "<b>...</b>"            bold
//   "<i>...</i>"            italic
//   "<size=N>...</size>"    N decimal digits: the run's size in canvas units, clamped to
//                           1..MAX_TAG_SIZE; it is absolute, so best fit leaves it alone
// Tags nest. A closing tag closes the innermost open tag of its kind, even when other tags
// were opened after it; a closing tag with nothing of its kind open, and a tag that does not
// parse (unknown name, "<size=x>", "<b x>", no ">" within 64 characters), stay as literal
// text. A tag left open runs to the end of the text. Bold is on while any "<b>" is open,
// italic while any "<i>" is; the size is that of the innermost open "<size>".
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace Engine::TextRender {

// The style of a run of characters set by tags; size 0 is the label's own size.
struct RunStyle {
    bool bold = false;
    bool italic = false;
    int size = 0;
    bool operator==(const RunStyle&) const = default;
};

inline constexpr int MAX_TAG_SIZE = 1000;

struct StyledText {
    std::u32string chars;               // the shown characters
    std::vector<std::int32_t> colorOf;  // per character: index into colors, or -1 (the label's colour)
    std::vector<Color> colors;
    // Per character: index into styles, or -1 (the label's own style and size). Empty when no
    // character is inside a style tag, so unstyled text pays nothing for styles.
    std::vector<std::int32_t> styleOf;
    std::vector<RunStyle> styles;
    bool sized = false;  // some run has a size of its own
    // The tag style of character i (the default style when none).
    RunStyle StyleAt(std::size_t i) const {
        if (i >= styleOf.size() || styleOf[i] < 0) return {};
        return styles[static_cast<std::size_t>(styleOf[i])];
    }
    // The size character i is drawn at when the label's own size is labelSize.
    int SizeAt(std::size_t i, int labelSize) const {
        const int size = StyleAt(i).size;
        return size > 0 ? size : labelSize;
    }
};

// With rich false every character is shown as written.
StyledText ParseRichText(const std::u32string& text, bool rich);
// The same into out (capacities reused).
void ParseRichText(const std::u32string& text, bool rich, StyledText& out);
// The same, taking text's buffer when there is no markup (text is left with out's old buffer).
void ParseRichText(std::u32string&& text, bool rich, StyledText& out);

}  // namespace Engine::TextRender
