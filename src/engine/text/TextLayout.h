#pragma once
// TextLayout: a label's shown characters -> glyph quads in its rectangle. Two steps, so that a
// label whose rectangle, size or alignment changes is not shaped again:
//
//   ShapedText shaped = ShapeText(*font, ParseRichText(chars, rich));   // HarfBuzz, per paragraph
//   LayoutResult laid = LayOut(shaped, params, atlas);                  // breaking, placing, atlas
//
// Shaping runs once in font units; every size is a scale of it (outlines are unhinted), which
// also makes best fit cheap. Bold glyphs (the label's fontStyle or "<b>") are wider by the
// emboldening from shaping on; a "<size=N>" run is scaled to N. Lines break at '\n' and, in
// Wrap mode, where LineBreak allows (a word longer than the line is split where it overflows).
// A line is ascender-to-descender high at the largest size on it; baselines are lineSpacing x
// (the line gap plus the upper line's descent and the lower line's ascent) apart, which for
// one size is lineSpacing times the font's line height; with Truncate only the lines that fit
// the rectangle entirely are kept. Best fit picks the largest whole size between min and max
// at which every line fits the rectangle in both directions (min when none does); sized runs
// keep their size.
//
// Quads are in the rectangle's local space: origin at its lower-left corner, y up, canvas
// units; text rasterises at the canvas-unit size. A character the font lacks draws the
// fallback box and is logged once per process per character. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/text/RichText.h"
#include "engine/text/Shaper.h"
#include "engine/text/TextProviderImpl.h"
#include "engine/ui/Text.h"

namespace Engine::TextRender {

class Font;
class GlyphAtlas;

struct ShapedText {
    const Font* font = nullptr;
    FontStyle labelStyle = FontStyle::Normal;  // the label's fontStyle, under the tags' styles
    StyledText styled;
    struct Paragraph {
        std::size_t begin = 0, end = 0;   // characters [begin, end) of styled.chars
        std::vector<ShapedGlyph> glyphs;  // clusters index styled.chars
        // Per character of the paragraph: its cluster's whole advance on the cluster's first
        // character (font units, so every size shares them), and whether a cluster starts there.
        std::vector<std::int32_t> advance;
        std::vector<std::uint8_t> clusterStart;
    };
    std::vector<Paragraph> paragraphs;
};

struct LayoutParams {
    float width = 0, height = 0;
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1;
    bool bestFit = false;
    int minSize = 10, maxSize = 40;
    HorizontalWrapMode horizontal = HorizontalWrapMode::Wrap;
    VerticalWrapMode vertical = VerticalWrapMode::Truncate;
};

struct LayoutResult {
    std::vector<GlyphQuad> quads;  // colours left white; see colorOf
    // Per quad: index into the styled colours, -1 the label's; empty when the text has no
    // colour tags (every quad takes the label's colour).
    std::vector<std::int32_t> colorOf;
    int fontSize = 0;    // the size used (best fit's choice)
    int lines = 0;       // lines laid out
    int shownLines = 0;  // lines drawn (after truncation)
    struct LineRange {
        std::size_t begin = 0, end = 0;  // characters of styled.chars, end exclusive
        float width = 0;                 // canvas units, trailing spaces excluded
        float x = 0;                     // the pen where the line starts (after alignment)
        float baseline = 0;              // y of the baseline
        float ascent = 0, descent = 0;   // the line's extent above and below the baseline
    };
    std::vector<LineRange> shown;  // the drawn lines, top first
};

ShapedText ShapeText(const Font& font, StyledText styled, FontStyle labelStyle = FontStyle::Normal);
LayoutResult LayOut(const ShapedText& shaped, const LayoutParams& params, GlyphAtlas& atlas);
// The same into out, reusing its vectors' capacity (the cache lays out every changed label
// each frame; fresh allocations of that size cost more than the layout itself).
void ShapeText(const Font& font, ShapedText& out);  // shapes out.styled in out.labelStyle, already filled
void LayOut(const ShapedText& shaped, const LayoutParams& params, GlyphAtlas& atlas, LayoutResult& out);

}  // namespace Engine::TextRender
