#include "engine/text/LayoutCache.h"

#include <algorithm>
#include <cmath>

#include "engine/Time.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/TextSystem.h"
#include "engine/text/Utf8.h"

namespace Engine::TextRender {
namespace {
bool SameParams(const LayoutParams& a, const LayoutParams& b) {
    return a.width == b.width && a.height == b.height && a.fontSize == b.fontSize &&
           a.alignment == b.alignment && a.lineSpacing == b.lineSpacing && a.bestFit == b.bestFit &&
           a.minSize == b.minSize && a.maxSize == b.maxSize && a.horizontal == b.horizontal &&
           a.vertical == b.vertical;
}

std::uint8_t Byte(float channel) {
    if (!(channel > 0)) return 0;  // NaN too
    return static_cast<std::uint8_t>(std::lround(std::min(channel, 1.0f) * 255.0f));
}
}  // namespace

void LayoutCache::DropStale(int frame) {
    if (frame == m_lastSweep) return;
    m_lastSweep = frame;
    std::erase_if(m_entries, [&](const auto& item) { return frame - item.second.lastFrame > STALE_FRAMES; });
}

const std::vector<GlyphQuad>& LayoutCache::Layout(const Text& text, float width, float height) {
    const int frame = Time::frameCount();
    DropStale(frame);
    Entry& entry = m_entries[text.GetInstanceID()];
    entry.lastFrame = frame;

    std::string shown = text.DisplayText();
    const std::uint64_t generation = FontLibrary::Generation();
    if (!entry.shaped || shown != entry.shownText || text.font != entry.fontName ||
        text.supportRichText != entry.rich || generation != entry.fontGeneration) {
        entry.shownText = std::move(shown);
        entry.fontName = text.font;
        entry.rich = text.supportRichText;
        entry.fontGeneration = generation;
        entry.shaped = std::make_unique<ShapedText>();
        if (const Font* font = FontLibrary::Find(text.font))
            *entry.shaped = ShapeText(*font, ParseRichText(DecodeUtf8(entry.shownText), entry.rich));
        entry.laid = false;
    }

    LayoutParams params;
    params.width = width;
    params.height = height;
    params.fontSize = text.fontSize;
    params.alignment = text.alignment;
    params.lineSpacing = text.lineSpacing;
    params.bestFit = text.resizeTextForBestFit;
    params.minSize = text.resizeTextMinSize;
    params.maxSize = text.resizeTextMaxSize;
    params.horizontal = text.horizontalOverflow;
    params.vertical = text.verticalOverflow;
    bool recolour = !(text.color == entry.color);
    if (!entry.laid || !SameParams(params, entry.params)) {
        entry.params = params;
        entry.result = LayOut(*entry.shaped, params, System().atlas);
        entry.laid = true;
        recolour = true;
    }
    if (recolour) {
        entry.color = text.color;
        entry.quads = entry.result.quads;
        const auto& colors = entry.shaped->styled.colors;
        for (std::size_t i = 0; i < entry.quads.size(); ++i) {
            const std::int32_t index = entry.result.colorOf[i];
            Color c = text.color;
            if (index >= 0) {
                c = colors[static_cast<std::size_t>(index)];
                c.a *= text.color.a;
            }
            GlyphQuad& q = entry.quads[i];
            q.r = Byte(c.r), q.g = Byte(c.g), q.b = Byte(c.b), q.a = Byte(c.a);
        }
    }
    return entry.quads;
}

}  // namespace Engine::TextRender
