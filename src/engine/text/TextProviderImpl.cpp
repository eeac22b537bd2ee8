/*
 * Connects the renderer's callbacks to the shared text state. Each callback calls System() afresh,
 * so none holds on to a state that a reset has destroyed.
 */
#include "engine/text/TextProviderImpl.h"

#include "engine/text/TextSystem.h"

namespace Engine::TextRender {

ProviderParts MakeProvider() {
    ProviderParts parts;
    parts.layout = [](const Text& text, float width, float height) -> const std::vector<GlyphQuad>& {
        return System().cache.Layout(text, width, height);
    };
    parts.pageCount = [] { return System().atlas.PageCount(); };
    parts.page = [](size_t index) {
        const GlyphAtlas& atlas = System().atlas;
        // An index past the last page yields a default GlyphPage and never reaches PageAt.
        if (index >= atlas.PageCount()) return GlyphPage{};
        const GlyphAtlas::Page& page = atlas.PageAt(index);
        return GlyphPage{GlyphAtlas::PAGE_SIZE, GlyphAtlas::PAGE_SIZE, page.coverage.data(), page.version};
    };
    return parts;
}

}  // namespace Engine::TextRender
