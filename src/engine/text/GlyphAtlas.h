#pragma once
// GlyphAtlas: glyph coverage rasterised on demand into 8-bit pages (PAGE_SIZE x PAGE_SIZE,
// one byte per pixel, first byte row at v = 0, as glTexImage2D uploads it). Glyphs are packed
// on shelves, one pixel apart; a glyph that fits no shelf of the last page opens a new page.
// Each page carries a version that grows whenever its bytes change, so a renderer re-uploads
// only changed pages. Pages are never compacted: the atlas lives until the engine's reset.
//
// Glyphs are rasterised at a whole pixel size of at most MAX_PIXEL_SIZE; larger text scales
// the quads. A style (STYLE_BOLD, STYLE_ITALIC bits of engine/text/TextStyle.h) is part of a
// glyph's key: a bold, an italic and a regular "a" are three slots, made from the outline
// (emboldened, sheared). The fallback box (a hollow rectangle) is one more glyph per pixel
// size, the same in every style. Main thread.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Engine::TextRender {

class Font;

struct GlyphSlot {
    std::uint16_t page = 0;
    int x = 0, y = 0;                      // top-left pixel in the page
    int width = 0, height = 0;             // 0 for glyphs with no ink (spaces)
    int left = 0, top = 0;                 // bitmap offset from the pen: right, and up from the baseline
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // texture coordinates: (u0, v0) lower left, v0 > v1
};

class GlyphAtlas {
public:
    static constexpr int PAGE_SIZE = 1024;
    static constexpr int MAX_PIXEL_SIZE = 256;

    struct Page {
        std::vector<std::uint8_t> coverage =
            std::vector<std::uint8_t>(static_cast<std::size_t>(PAGE_SIZE) * PAGE_SIZE, 0);
        std::uint64_t version = 1;
        int shelfTop = 0;  // first row below the last shelf
        struct Shelf {
            int y, height, x;
        };
        std::vector<Shelf> shelves;
    };

    // The glyph of font at pixelSize in style, rasterised first when new; null when FreeType
    // fails on it. The pointer is valid until the next call. Known glyphs answer from an array.
    const GlyphSlot* Glyph(const Font& font, std::uint32_t glyph, int pixelSize, std::uint8_t style = 0) {
        if (Key(font, pixelSize, style) == m_lastKey && glyph < m_lastTable->size()) {
            const std::int32_t known = (*m_lastTable)[glyph];
            if (known >= 0) return &m_slots[static_cast<std::size_t>(known)];
        }
        return Rasterise(font, glyph, pixelSize, style);
    }
    // The fallback box at pixelSize (valid until the next call).
    const GlyphSlot* Box(int pixelSize);

    // For a run of look-ups in one font, pixel size and style (a label's plain text): the slots
    // already rasterised, by glyph id, without Glyph's key check. Valid until the next Glyph or
    // Box call, which may add slots; a glyph it does not know goes to Glyph.
    struct Known {
        const std::int32_t* index = nullptr;  // per glyph id: its slot in slots, or negative
        std::size_t count = 0;
        const GlyphSlot* slots = nullptr;
        const GlyphSlot* Find(std::uint32_t glyph) const {
            if (glyph >= count || index[glyph] < 0) return nullptr;
            return slots + index[glyph];
        }
    };
    Known KnownGlyphs(const Font& font, int pixelSize, std::uint8_t style = 0) {
        const std::vector<std::int32_t>& table = Table(font, pixelSize, style);
        return {table.data(), table.size(), m_slots.data()};
    }

    std::size_t PageCount() const { return m_pages.size(); }
    const Page& PageAt(std::size_t index) const { return m_pages.at(index); }

private:
    // Reserves width x height pixels (plus padding); writes the slot's page and position.
    void Place(int width, int height, GlyphSlot& slot);
    void Blit(const GlyphSlot& slot, const std::uint8_t* rows, int pitch);

    // Per font, pixel size and style, a table indexed by glyph id: the slot's index in m_slots, or
    // UNKNOWN / FAILED. Layout looks up every glyph, so this is an array access, not a hash.
    static constexpr std::int32_t UNKNOWN = -1;
    static constexpr std::int32_t FAILED = -2;
    std::vector<std::int32_t>& Table(const Font& font, int pixelSize, std::uint8_t style);
    const GlyphSlot* Rasterise(const Font& font, std::uint32_t glyph, int pixelSize, std::uint8_t style);
    static std::uint64_t Key(const Font& font, int pixelSize, std::uint8_t style);  // inline below

    std::vector<Page> m_pages;
    std::vector<GlyphSlot> m_slots;
    std::unordered_map<std::uint64_t, std::vector<std::int32_t>> m_tables;
    std::uint64_t m_lastKey = ~0ull;
    std::vector<std::int32_t>* m_lastTable = nullptr;
    std::unordered_map<int, std::int32_t> m_boxes;  // pixel size -> slot index
};

}  // namespace Engine::TextRender

#include "engine/text/FontLibrary.h"

inline std::uint64_t Engine::TextRender::GlyphAtlas::Key(const Font& font, int pixelSize,
                                                         std::uint8_t style) {
    return (static_cast<std::uint64_t>(font.id()) << 24) | (static_cast<std::uint64_t>(style) << 16) |
           static_cast<std::uint64_t>(pixelSize);
}
