/*
 * Widens already shaped glyphs for synthetic bold, adding the same amount to a glyph's own advance
 * and to its cluster's sum, so glyph placement and line breaking agree.
 */
#include "engine/text/TextStyle.h"

#include <cmath>

#include "engine/text/FontLibrary.h"

namespace Engine::TextRender {

void EmboldenAdvances(const Font& font, const StyledText& styled, FontStyle label, std::size_t first,
                      std::vector<ShapedGlyph>& glyphs, std::vector<std::int32_t>& advance) {
    const bool allBold = (static_cast<int>(label) & STYLE_BOLD) != 0;
    if (!allBold && styled.styleOf.empty()) return;
    // With 2048 units per em this is lround(85.33) = 85.
    const auto extra = static_cast<std::int32_t>(std::lround(font.unitsPerEm() * BOLD_EM));
    for (ShapedGlyph& g : glyphs) {
        // Zero-advance glyphs stay at zero, so they add no width to their cluster.
        if (g.advance == 0 || !(allBold || styled.StyleAt(g.cluster).bold)) continue;
        g.advance += extra;
        const std::size_t at = g.cluster - first;  // unsigned: a cluster before first is out too
        if (at < advance.size()) advance[at] += extra;
    }
}

}  // namespace Engine::TextRender
