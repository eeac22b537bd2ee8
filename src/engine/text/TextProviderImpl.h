#pragma once
// The text engine as the renderer sees it: glyph quads per label and the coverage pages they
// sample. The renderer calls layout for each visible Text every frame; an unchanged label
// returns its cached quads without shaping (only a colour change recolours them), and the
// vector stays valid until that label's next layout or the engine's reset. It uploads a page
// again when its version changed. Main thread only; no GL here.
//
//   auto text = Engine::TextRender::MakeProvider();
//   const auto& quads = text.layout(label, rect.width, rect.height);
//   for (size_t i = 0; i < text.pageCount(); ++i) { GlyphPage p = text.page(i); ... }
//
// Quad corners: (x0, y0) is the lower-left corner and samples (u0, v0); (x1, y1) the upper
// right and samples (u1, v1). v counts rows from a page's first byte row (v = 0), so an
// upright glyph has v0 > v1. Colours are straight (not premultiplied) 8-bit RGBA: the label's
// colour, or a rich-text tag's colour with the label's alpha multiplied in.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Engine {
class Text;
}

namespace Engine::TextRender {

struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    uint8_t r, g, b, a;
    uint16_t page;
};

struct GlyphPage {
    int width = 0;
    int height = 0;
    const uint8_t* coverage = nullptr;  // width * height bytes, 8-bit coverage
    uint64_t version = 0;
};

struct ProviderParts {
    // Quads of one Text in its rect's local space (origin at the lower-left corner, y up,
    // canvas units), cached until something changes.
    std::function<const std::vector<GlyphQuad>&(const Engine::Text& text, float width, float height)> layout;
    std::function<size_t()> pageCount;
    std::function<GlyphPage(size_t index)> page;
};

ProviderParts MakeProvider();

}  // namespace Engine::TextRender
