/*
 * Turns one paragraph into glyphs and per-character cluster data, using a HarfBuzz buffer that the
 * text system holds and each call refills. The outputs are reset before the empty check, so
 * nothing of an earlier paragraph survives, and empty paragraphs count as calls too.
 */
#include "engine/text/Shaper.h"

#include <hb.h>

#include "engine/text/FontLibrary.h"
#include "engine/text/TextSystem.h"

namespace Engine::TextRender {

void Shape(const Font& font, std::u32string_view paragraph, std::uint32_t clusterBase,
           std::vector<ShapedGlyph>& glyphs, std::vector<std::int32_t>& advance,
           std::vector<std::uint8_t>& clusterStart) {
    TextSystem& system = System();
    ++system.shapeCalls;
    const std::size_t length = paragraph.size();
    advance.assign(length, 0);
    clusterStart.assign(length, 0);
    glyphs.clear();
    if (paragraph.empty()) return;
    hb_buffer_t* buffer = system.buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(paragraph.data()),
                        static_cast<int>(length), 0, static_cast<int>(length));
    // Derives script and language from the text; the direction it may also pick is overridden
    // next.
    hb_buffer_guess_segment_properties(buffer);
    // Lines are laid out left to right; right-to-left scripts are not supported.
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_shape(font.shaper(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    glyphs.resize(count);
    ShapedGlyph* out = glyphs.data();
    for (unsigned i = 0; i < count; ++i) {
        const std::uint32_t cluster = infos[i].cluster;
        if (cluster < length) {
            // Sums the glyphs of a cluster: a base of 600 plus a mark of 0 gives 600, and the
            // cluster's other characters keep 0.
            advance[cluster] += positions[i].x_advance;
            clusterStart[cluster] = 1;
        }
        // With clusterBase 10, local cluster 2 is stored as 12, while the arrays above stay
        // paragraph-relative.
        out[i] = {infos[i].codepoint, cluster + clusterBase, positions[i].x_advance, positions[i].x_offset,
                  positions[i].y_offset};
    }
}

std::uint64_t ShapeCalls() {
    return System().shapeCalls;
}

}  // namespace Engine::TextRender
