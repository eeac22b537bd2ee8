/*
 * Turns a label into coloured quads by redoing only the stages whose inputs changed: shaping, then
 * line layout, then colouring. LayOutLabel compares the label's current values with those kept in
 * its entry; fresh shaping clears the laid flag and a fresh layout forces recolouring, so an early
 * change reaches the quads. Decoded text and colour bytes pass through buffers shared by the
 * labels, so their contents carry no meaning from one call to the next.
 */
#include "engine/text/LayoutCache.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/Time.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/TextSystem.h"
#include "engine/text/Utf8.h"

namespace Engine::TextRender {
namespace {
// A setting that LayOut depends on has to be compared here too, or changing it would leave the old
// layout in place. Floats compare exactly, without tolerance.
bool SameParams(const LayoutParams& a, const LayoutParams& b) {
    return a.width == b.width && a.height == b.height && a.fontSize == b.fontSize &&
           a.alignment == b.alignment && a.lineSpacing == b.lineSpacing && a.bestFit == b.bestFit &&
           a.minSize == b.minSize && a.maxSize == b.maxSize && a.horizontal == b.horizontal &&
           a.vertical == b.vertical;
}

// Maps 0..1 to 0..255 with rounding: 0.5 gives 127.5 and so 128, and anything above 1 gives 255.
std::uint8_t Byte(float channel) {
    if (!(channel > 0)) return 0;  // NaN too
    return static_cast<std::uint8_t>(std::lround(std::min(channel, 1.0f) * 255.0f));
}
}  // namespace

// Sweeps at most once per frame, however many labels ask. An entry last used in frame 100 survives
// frame 400 (difference 300) and goes in a sweep at frame 401.
void LayoutCache::DropStale(int frame) {
    if (frame == m_lastSweep) return;
    m_lastSweep = frame;
    std::erase_if(m_entries, [&](const auto& item) { return frame - item.second.lastFrame > STALE_FRAMES; });
}

const std::vector<GlyphQuad>& LayoutCache::Layout(const Text& text, float width, float height) {
    return LayOutLabel(text, width, height).result.quads;
}

LayoutCache::Laid LayoutCache::LayOutLabel(const Text& text, float width, float height) {
    const int frame = Time::frameCount();
    DropStale(frame);
    // Taken after the sweep, which could otherwise erase the very entry in use. Entries added for
    // other labels don't move this one, since unordered_map keeps its elements in place.
    Entry& entry = m_entries[text.GetInstanceID()];
    entry.lastFrame = frame;

    std::string shown = text.DisplayText();
    const std::uint64_t generation = FontLibrary::Generation();
    if (!entry.shaped || shown != entry.shownText || text.font != entry.fontName ||
        text.supportRichText != entry.rich || text.fontStyle != entry.fontStyle ||
        generation != entry.fontGeneration) {
        entry.shownText = std::move(shown);
        entry.fontName = text.font;
        entry.rich = text.supportRichText;
        entry.fontStyle = text.fontStyle;
        entry.fontGeneration = generation;
        if (!entry.shaped) entry.shaped = std::make_unique<ShapedText>();
        ShapedText& shaped = *entry.shaped;
        shaped.font = FontLibrary::Find(text.font);
        shaped.labelStyle = text.fontStyle;
        DecodeUtf8(entry.shownText, m_decoded);
        // For text without markup this swaps buffers, so m_decoded gets back the entry's former
        // characters and their capacity.
        ParseRichText(std::move(m_decoded), entry.rich, shaped.styled);
        if (shaped.font) {
            ShapeText(*shaped.font, shaped);
        } else {
            // Drops glyphs shaped with an earlier font.
            shaped.paragraphs.clear();
        }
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
        LayOut(*entry.shaped, params, System().atlas, entry.result);
        entry.laid = true;
        recolour = true;
    }
    if (recolour) {
        entry.color = text.color;
        // Bytes of every colour once: the label's first, then each tag's with its alpha faded.
        const auto& colors = entry.shaped->styled.colors;
        // Slot 0 is the label's colour and tag colour i sits at i + 1, so index -1 maps to 0.
        m_bytes.resize(colors.size() + 1);
        auto bytes = [](const Color& c) {
            return std::array<std::uint8_t, 4>{Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
        };
        m_bytes[0] = bytes(text.color);
        for (std::size_t i = 0; i < colors.size(); ++i) {
            Color c = colors[i];
            // A tag alpha of 0.5 under a label alpha of 0.5 becomes 0.25, stored as 64.
            c.a *= text.color.a;
            m_bytes[i + 1] = bytes(c);
        }
        if (entry.result.colorOf.empty()) {  // no colour tags: every glyph takes the label's colour
            const auto& b = m_bytes[0];
            for (GlyphQuad& q : entry.result.quads)
                q.r = b[0], q.g = b[1], q.b = b[2], q.a = b[3];
        } else {
            for (std::size_t i = 0; i < entry.result.quads.size(); ++i) {
                const std::int32_t index = entry.result.colorOf[i];
                const auto& b = m_bytes[index < 0 ? 0 : static_cast<std::size_t>(index) + 1];
                GlyphQuad& q = entry.result.quads[i];
                q.r = b[0], q.g = b[1], q.b = b[2], q.a = b[3];
            }
        }
    }
    return {*entry.shaped, entry.result};
}

}  // namespace Engine::TextRender
