#pragma once
// LayoutCache: the last layout of each label, keyed by its instance id. A label is shaped
// again only when its shown text, font (or the fonts registered since), font style or
// rich-text flag changes; laid out again when its size, rectangle, alignment, spacing, best-fit or overflow
// settings change; only recoloured when its colour changes. Entries of labels not laid out for
// STALE_FRAMES frames are dropped. Main thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/text/TextLayout.h"

namespace Engine::TextRender {

class LayoutCache {
public:
    static constexpr int STALE_FRAMES = 300;

    const std::vector<GlyphQuad>& Layout(const Text& text, float width, float height);

    // The label's shaping and layout in a width x height rectangle, laid out first when needed
    // (the same entry the renderer draws). Valid until the label's next layout or the reset.
    struct Laid {
        const ShapedText& shaped;
        const LayoutResult& result;
    };
    Laid LayOutLabel(const Text& text, float width, float height);

private:
    struct Entry {
        std::string shownText;
        std::string fontName;
        std::uint64_t fontGeneration = 0;
        bool rich = true;
        FontStyle fontStyle = FontStyle::Normal;
        std::unique_ptr<ShapedText> shaped;
        LayoutParams params;
        bool laid = false;
        LayoutResult result;
        Color color;  // the quads of result carry it
        int lastFrame = 0;
    };
    void DropStale(int frame);

    std::unordered_map<int, Entry> m_entries;
    std::u32string m_decoded;  // work buffers
    std::vector<std::array<std::uint8_t, 4>> m_bytes;
    int m_lastSweep = 0;
};

}  // namespace Engine::TextRender
