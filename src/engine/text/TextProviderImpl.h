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
#include "engine/render/TextProvider.h"

namespace Engine::TextRender {

// The renderer's types: the text engine fills them in directly.
using GlyphQuad = Render::GlyphQuad;
using GlyphPage = Render::GlyphPage;
using ProviderParts = Render::TextProvider;

// The text engine's provider; the renderer starts with it installed (Render::SetTextProvider
// replaces it, e.g. with a fake in tests).
ProviderParts MakeProvider();

}  // namespace Engine::TextRender
