/*
 * Rebuilds each character's rectangle by walking the glyphs of every shown line and adding up
 * their advances from the line's start. The result has one box per shown character, and those on
 * no shown line keep the default, not shown.
 */
#include "engine/text/TextHitTest.h"

#include <algorithm>

#include "engine/text/FontLibrary.h"
#include "engine/text/TextSystem.h"
#include "engine/text/Utf8.h"

namespace Engine::TextRender {

std::vector<CharacterBox> CharacterBoxes(const Text& label, float width, float height) {
    const LayoutCache::Laid laid = System().cache.LayOutLabel(label, width, height);
    const ShapedText& shaped = laid.shaped;
    const LayoutResult& result = laid.result;
    std::vector<CharacterBox> boxes(shaped.styled.chars.size());
    if (!shaped.font || shaped.paragraphs.empty()) return boxes;
    const double perSize = 1.0 / shaped.font->unitsPerEm();
    for (const LayoutResult::LineRange& line : result.shown) {
        // Finds the last paragraph starting at or before the line: with starts 0, 6 and 12, a line
        // at 8 belongs to the one at 6.
        const auto paragraph = std::prev(
            std::upper_bound(shaped.paragraphs.begin(), shaped.paragraphs.end(), line.begin,
                             [](std::size_t at, const ShapedText::Paragraph& p) { return at < p.begin; }));
        const auto& glyphs = paragraph->glyphs;
        const float y0 = line.baseline - line.descent, y1 = line.baseline + line.ascent;
        float pen = line.x;
        // The binary search relies on glyphs being in ascending cluster order.
        auto it = std::lower_bound(glyphs.begin(), glyphs.end(), line.begin,
                                   [](const ShapedGlyph& g, std::size_t at) { return g.cluster < at; });
        for (; it != glyphs.end() && it->cluster < line.end; ++it) {
            CharacterBox& box = boxes[it->cluster];
            // Only a cluster's first glyph sets the left edge; later ones just extend x1.
            if (!box.shown) box = {pen, y0, pen, y1, true};
            pen += static_cast<float>(it->advance * shaped.styled.SizeAt(it->cluster, result.fontSize) *
                                      perSize);
            box.x1 = pen;
        }
        for (std::size_t c = line.begin + 1; c < line.end; ++c)
            if (!boxes[c].shown) boxes[c] = boxes[c - 1];  // inside its cluster
    }
    return boxes;
}

std::size_t ShownLength(std::string_view markup, bool rich) {
    return ParseRichText(DecodeUtf8(markup), rich).chars.size();
}

}  // namespace Engine::TextRender
