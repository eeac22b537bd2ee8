#include "engine/text/Shaper.h"

#include <hb.h>

#include "engine/text/FontLibrary.h"
#include "engine/text/TextSystem.h"

namespace Engine::TextRender {

std::vector<ShapedGlyph> Shape(const Font& font, std::u32string_view paragraph) {
    std::vector<ShapedGlyph> glyphs;
    Shape(font, paragraph, glyphs);
    return glyphs;
}

void Shape(const Font& font, std::u32string_view paragraph, std::vector<ShapedGlyph>& glyphs) {
    TextSystem& system = System();
    ++system.shapeCalls;
    glyphs.clear();
    if (paragraph.empty()) return;
    hb_buffer_t* buffer = system.buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(paragraph.data()),
                        static_cast<int>(paragraph.size()), 0, static_cast<int>(paragraph.size()));
    hb_buffer_guess_segment_properties(buffer);
    // Lines are laid out left to right; right-to-left scripts are not supported.
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_shape(font.shaper(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    glyphs.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        glyphs[i] = {infos[i].codepoint, infos[i].cluster, positions[i].x_advance, positions[i].x_offset,
                     positions[i].y_offset};
    }
}

std::uint64_t ShapeCalls() {
    return System().shapeCalls;
}

}  // namespace Engine::TextRender
