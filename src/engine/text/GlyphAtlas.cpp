/*
 * Draws glyphs as 8-bit coverage into shared pages and remembers where each one went. On the first
 * request for a glyph in a given font, size and style, Rasterise renders it with FreeType, Place
 * reserves a rectangle, Blit copies the pixels and SetCoordinates derives the texture coordinates,
 * in that order. Box takes the same last three steps for a hollow rectangle it draws itself.
 * Tables and m_boxes hold indices into m_slots.
 */
#include "engine/text/GlyphAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/text/FontLibrary.h"
#include "engine/text/TextStyle.h"

namespace Engine::TextRender {
namespace {
constexpr int kPadding = 1;

void SetCoordinates(GlyphSlot& slot) {
    constexpr float texel = 1.0f / GlyphAtlas::PAGE_SIZE;
    slot.u0 = static_cast<float>(slot.x) * texel;
    slot.u1 = static_cast<float>(slot.x + slot.width) * texel;
    // v0 belongs to the glyph's bottom edge and v1 to its top, so v0 is the larger: y 10 and
    // height 20 give rows 30 and 10.
    slot.v0 = static_cast<float>(slot.y + slot.height) * texel;
    slot.v1 = static_cast<float>(slot.y) * texel;
}

// Loads and renders glyph into face's slot; a style is applied to the outline before rendering.
bool LoadStyled(FT_Face face, std::uint32_t glyph, std::uint8_t style) {
    if (style == 0) return FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0;
    // Styles reshape the outline, so embedded bitmaps are not wanted here. The bold strength
    // depends on the face's current size, which Rasterise sets first.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    FT_Outline& outline = face->glyph->outline;
    if (style & STYLE_BOLD) {
        // 26.6 pixels: the em (the pixel size) times BOLD_EM.
        const auto strength = static_cast<FT_Pos>(std::lround(face->size->metrics.y_ppem * 64 * BOLD_EM));
        if (FT_Outline_EmboldenXY(&outline, strength, strength) != 0) return false;
    }
    if (style & STYLE_ITALIC) {
        // In 16.16 fixed point: x moves by ITALIC_SHEAR times y and y is kept, so points on the
        // baseline stay put.
        FT_Matrix shear{0x10000, static_cast<FT_Fixed>(std::lround(ITALIC_SHEAR * 0x10000)), 0, 0x10000};
        FT_Outline_Transform(&outline, &shear);
    }
    return FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0;
}

}  // namespace

std::vector<std::int32_t>& GlyphAtlas::Table(const Font& font, int pixelSize, std::uint8_t style) {
    const std::uint64_t key = Key(font, pixelSize, style);
    // Consecutive requests for the same font, size and style skip the map lookup.
    if (key == m_lastKey) return *m_lastTable;
    auto& table = m_tables[key];
    if (table.empty())
        table.assign(static_cast<std::size_t>(std::max<long>(1, font.face()->num_glyphs)), UNKNOWN);
    m_lastKey = key;
    m_lastTable = &table;
    return table;
}

void GlyphAtlas::Place(int width, int height, GlyphSlot& slot) {
    const int w = width + kPadding;
    const int h = height + kPadding;
    auto tryPage = [&](Page& page, std::size_t index) {
        // On a shelf 20 high, a padded height of 16 fits (64 >= 60) and 14 does not (56 < 60).
        for (Page::Shelf& shelf : page.shelves) {
            // A shelf takes glyphs up to its height and not much smaller, so rows are not wasted.
            if (h <= shelf.height && h * 4 >= shelf.height * 3 && shelf.x + w <= PAGE_SIZE) {
                slot.page = static_cast<std::uint16_t>(index);
                slot.x = shelf.x;
                slot.y = shelf.y;
                shelf.x += w;
                return true;
            }
        }
        if (page.shelfTop + h > PAGE_SIZE || w > PAGE_SIZE) return false;
        page.shelves.push_back({page.shelfTop, h, w});
        slot.page = static_cast<std::uint16_t>(index);
        slot.x = 0;
        slot.y = page.shelfTop;
        page.shelfTop += h;
        return true;
    };
    // Only the newest page is searched; once another is added, earlier pages receive no more
    // glyphs.
    if (!m_pages.empty() && tryPage(m_pages.back(), m_pages.size() - 1)) return;
    m_pages.emplace_back();
    tryPage(m_pages.back(), m_pages.size() - 1);
}

void GlyphAtlas::Blit(const GlyphSlot& slot, const std::uint8_t* rows, int pitch) {
    Page& page = m_pages[slot.page];
    // Source rows are pitch bytes apart and page rows PAGE_SIZE apart, hence one copy per row. A
    // slot clamped by Rasterise gets just the left and upper part of its bitmap.
    for (int row = 0; row < slot.height; ++row) {
        std::memcpy(&page.coverage[static_cast<std::size_t>(slot.y + row) * PAGE_SIZE + slot.x],
                    rows + static_cast<std::ptrdiff_t>(row) * pitch, static_cast<std::size_t>(slot.width));
    }
    ++page.version;
}

const GlyphSlot* GlyphAtlas::Rasterise(const Font& font, std::uint32_t glyph, int pixelSize,
                                       std::uint8_t style) {
    pixelSize = std::clamp(pixelSize, 1, MAX_PIXEL_SIZE);
    style &= STYLE_BOLD | STYLE_ITALIC;
    std::vector<std::int32_t>& table = Table(font, pixelSize, style);
    if (glyph >= table.size()) return nullptr;
    // An entry is a slot index, UNKNOWN before the first attempt, or FAILED, which is kept so that
    // the glyph is not tried again.
    std::int32_t& known = table[glyph];
    if (known >= 0) return &m_slots[static_cast<std::size_t>(known)];
    if (known == FAILED) return nullptr;
    FT_Face face = font.face();
    // The face is shared by all sizes, so the size is set before each load. Blit copies one byte
    // per pixel, so other pixel modes count as failures.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0 ||
        !LoadStyled(face, glyph, style) || face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        known = FAILED;
        return nullptr;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    GlyphSlot slot;
    slot.width = std::min(static_cast<int>(bitmap.width), PAGE_SIZE - kPadding);
    slot.height = std::min(static_cast<int>(bitmap.rows), PAGE_SIZE - kPadding);
    slot.left = face->glyph->bitmap_left;
    slot.top = face->glyph->bitmap_top;
    // A glyph without pixels, such as a space, still gets a valid slot, of zero size, and takes no
    // page room.
    if (slot.width > 0 && slot.height > 0) {
        Place(slot.width, slot.height, slot);
        Blit(slot, bitmap.buffer, bitmap.pitch);
        SetCoordinates(slot);
    } else {
        slot.width = slot.height = 0;
    }
    known = static_cast<std::int32_t>(m_slots.size());
    m_slots.push_back(slot);
    return &m_slots.back();
}

const GlyphSlot* GlyphAtlas::Box(int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, MAX_PIXEL_SIZE);
    if (auto found = m_boxes.find(pixelSize); found != m_boxes.end())
        return &m_slots[static_cast<std::size_t>(found->second)];
    GlyphSlot slot;
    // Size 32 gives a box 16 wide and 22 high, offset 3 to the right, with a stroke of 2. The
    // minimum of 3 leaves a hole inside a stroke of 1.
    slot.width = std::max(3, pixelSize / 2);
    slot.height = std::max(3, pixelSize * 7 / 10);
    slot.left = std::max(1, pixelSize / 10);
    slot.top = slot.height;
    const int stroke = std::max(1, pixelSize / 16);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(slot.width * slot.height), 0);
    for (int y = 0; y < slot.height; ++y) {
        for (int x = 0; x < slot.width; ++x) {
            const bool edge =
                x < stroke || y < stroke || x >= slot.width - stroke || y >= slot.height - stroke;
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(slot.width) +
                   static_cast<std::size_t>(x)] = edge ? 255 : 0;
        }
    }
    Place(slot.width, slot.height, slot);
    Blit(slot, pixels.data(), slot.width);
    SetCoordinates(slot);
    m_boxes[pixelSize] = static_cast<std::int32_t>(m_slots.size());
    m_slots.push_back(slot);
    return &m_slots.back();
}

}  // namespace Engine::TextRender
