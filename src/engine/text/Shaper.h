#pragma once
// Shaping with HarfBuzz: one paragraph (no line breaks) of code points -> positioned glyphs in
// font units, left to right, each naming the index of the first character of its cluster.
// Glyph 0 is the font's missing glyph. Every call is counted (ShapeCalls), which lets tests see
// that an unchanged label is not shaped again. Main thread.
#include <cstdint>
#include <string_view>
#include <vector>

namespace Engine::TextRender {

class Font;

struct ShapedGlyph {
    std::uint32_t glyph = 0;
    std::uint32_t cluster = 0;  // character index inside the shaped text
    std::int32_t advance = 0;
    std::int32_t xOffset = 0;
    std::int32_t yOffset = 0;
};

// Shapes one paragraph into glyphs (their capacity is reused), clusters offset by clusterBase
// (the paragraph's first character in the whole text), and per character of the paragraph its
// cluster's whole advance on the cluster's first character, and whether a cluster starts there.
void Shape(const Font& font, std::u32string_view paragraph, std::uint32_t clusterBase,
           std::vector<ShapedGlyph>& glyphs, std::vector<std::int32_t>& advance,
           std::vector<std::uint8_t>& clusterStart);
std::uint64_t ShapeCalls();

}  // namespace Engine::TextRender
