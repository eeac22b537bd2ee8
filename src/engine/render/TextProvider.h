#pragma once
// TextProvider: how the renderer gets the glyphs of a Text label. The text engine's provider
// (src/engine/text) is installed from the start and after every reset; SetTextProvider replaces
// it (tests install fakes), and an empty provider draws no labels.
//
// layout returns the quads of one label in its rectangle's local space: origin at the
// rectangle's lower-left corner, y up, units = canvas units; the provider caches them until the
// label, its font or its size changes. Each quad samples one glyph page: 8-bit coverage,
// width × height bytes, row 0 at the bottom (v = 0); `version` changes whenever the page's
// bytes change, and the renderer uploads the page again then. Main thread only; the renderer
// calls the provider during its render stage.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Engine {
class Text;
}

namespace Engine::Render {

struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    uint8_t r, g, b, a;
    uint16_t page;
};

struct GlyphPage {
    int width = 0;
    int height = 0;
    const uint8_t* coverage = nullptr;
    uint64_t version = 0;
};

struct TextProvider {
    std::function<const std::vector<GlyphQuad>&(const Engine::Text& text, float width, float height)> layout;
    std::function<size_t()> pageCount;
    std::function<GlyphPage(size_t index)> page;
};

void SetTextProvider(TextProvider provider);  // empty provider: text is not drawn
const TextProvider& CurrentTextProvider();

}  // namespace Engine::Render
