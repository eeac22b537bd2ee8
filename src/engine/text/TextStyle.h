#pragma once
// Synthetic styles of the text engine. The fonts carry one regular face, so bold and italic are
// made from its outlines when a glyph is rasterised: bold grows the outline by BOLD_EM of the
// em in both directions (FreeType's FT_Outline_EmboldenXY) and every glyph with an advance gets
// that much wider; italic shears the outline by ITALIC_SHEAR (x += ITALIC_SHEAR * y, about 12
// degrees) around the baseline and keeps the advance. A glyph's style comes from its label's
// fontStyle together with the rich-text tags around it (engine/text/RichText.h). Main thread.
#include <cstdint>
#include <vector>

#include "engine/text/RichText.h"
#include "engine/text/Shaper.h"
#include "engine/ui/Text.h"

namespace Engine::TextRender {

class Font;

inline constexpr std::uint8_t STYLE_BOLD = 1;
inline constexpr std::uint8_t STYLE_ITALIC = 2;
inline constexpr double BOLD_EM = 1.0 / 24;
inline constexpr double ITALIC_SHEAR = 0.2126;

// STYLE_BOLD / STYLE_ITALIC bits of a label's fontStyle combined with a run's tags.
inline std::uint8_t StyleBits(FontStyle label, const RunStyle& run) {
    std::uint8_t bits = static_cast<std::uint8_t>(label) & (STYLE_BOLD | STYLE_ITALIC);
    if (run.bold) bits |= STYLE_BOLD;
    if (run.italic) bits |= STYLE_ITALIC;
    return bits;
}

// Widens the advances of the bold glyphs of one shaped paragraph by the emboldening, in font
// units: each glyph's own and its cluster's sum in advance (per character of the paragraph,
// which starts at character `first` of styled; the glyphs' clusters index styled.chars).
void EmboldenAdvances(const Font& font, const StyledText& styled, FontStyle label, std::size_t first,
                      std::vector<ShapedGlyph>& glyphs, std::vector<std::int32_t>& advance);

}  // namespace Engine::TextRender
