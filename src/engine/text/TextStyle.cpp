#include "engine/text/TextStyle.h"

#include <cmath>

#include "engine/text/FontLibrary.h"

namespace Engine::TextRender {

void EmboldenAdvances(const Font& font, const StyledText& styled, FontStyle label, std::size_t first,
                      std::vector<ShapedGlyph>& glyphs) {
    const bool allBold = (static_cast<int>(label) & STYLE_BOLD) != 0;
    if (!allBold && styled.styleOf.empty()) return;
    const auto extra = static_cast<std::int32_t>(std::lround(font.unitsPerEm() * BOLD_EM));
    for (ShapedGlyph& g : glyphs) {
        if (g.advance != 0 && (allBold || styled.StyleAt(first + g.cluster).bold)) g.advance += extra;
    }
}

}  // namespace Engine::TextRender
