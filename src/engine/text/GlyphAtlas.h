#pragma once
// GlyphAtlas: glyph coverage rasterised on demand into 8-bit pages (PAGE_SIZE x PAGE_SIZE,
// one byte per pixel, first byte row at v = 0, as glTexImage2D uploads it). Glyphs are packed
// on shelves, one pixel apart; a glyph that fits no shelf of the last page opens a new page.
// Each page carries a version that grows whenever its bytes change, so a renderer re-uploads
// only changed pages. Pages are never compacted: the atlas lives until the engine's reset.
//
// Glyphs are rasterised at a whole pixel size of at most MAX_PIXEL_SIZE; larger text scales
// the quads. The fallback box (a hollow rectangle) is one more glyph per pixel size. Main thread.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Engine::TextRender {

class Font;

struct GlyphSlot {
    std::uint16_t page = 0;
    int x = 0, y = 0;           // top-left pixel in the page
    int width = 0, height = 0;  // 0 for glyphs with no ink (spaces)
    int left = 0, top = 0;      // bitmap offset from the pen: right, and up from the baseline
};

class GlyphAtlas {
public:
    static constexpr int PAGE_SIZE = 1024;
    static constexpr int MAX_PIXEL_SIZE = 256;

    struct Page {
        std::vector<std::uint8_t> coverage = std::vector<std::uint8_t>(PAGE_SIZE * PAGE_SIZE, 0);
        std::uint64_t version = 1;
        int shelfTop = 0;  // first row below the last shelf
        struct Shelf {
            int y, height, x;
        };
        std::vector<Shelf> shelves;
    };

    // The glyph of font at pixelSize, rasterised first when new; null when FreeType fails on it.
    const GlyphSlot* Glyph(const Font& font, std::uint32_t glyph, int pixelSize);
    // The fallback box at pixelSize.
    const GlyphSlot* Box(int pixelSize);

    std::size_t PageCount() const { return m_pages.size(); }
    const Page& PageAt(std::size_t index) const { return m_pages.at(index); }

private:
    // Reserves width x height pixels (plus padding); writes the slot's page and position.
    void Place(int width, int height, GlyphSlot& slot);
    void Blit(const GlyphSlot& slot, const std::uint8_t* rows, int pitch);

    std::vector<Page> m_pages;
    std::unordered_map<std::uint64_t, GlyphSlot> m_slots;
    std::unordered_map<std::uint64_t, bool> m_failed;
};

}  // namespace Engine::TextRender
