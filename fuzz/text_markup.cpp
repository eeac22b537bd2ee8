// Fuzzes rich-text markup through layout: any bytes as a label's text (tags nested, unbalanced,
// cut off, sizes out of range, bad UTF-8) parse, shape with the sample font in any label style
// and lay out wrapped, overflowing or best fit without faults, and every shown line stays
// inside the shown characters.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/TextLayout.h"
#include "engine/text/TextSystem.h"
#include "engine/text/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Engine::TextRender;
    static int runs = 0;
    if (size < 2) return 0;
    if (runs++ % 64 == 0) {  // a fresh atlas now and then, so pages do not pile up
        Engine::Runtime::ResetForTests();
        Engine::Resources::SetRoot(QOV_SAMPLE_BUILTIN);
    }
    const Font* font = FontLibrary::Find(Engine::Text::DEFAULT_FONT);
    if (!font) __builtin_trap();
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const ShapedText shaped = ShapeText(*font, ParseRichText(DecodeUtf8(text), (data[0] & 1) != 0),
                                        static_cast<Engine::FontStyle>((data[0] >> 1) % 4));
    LayoutParams params;
    params.width = 40.0f + data[1];
    params.height = 60;
    params.fontSize = 4 + data[1] % 40;
    params.bestFit = (data[0] & 8) != 0;
    params.minSize = 4;
    params.maxSize = 60;
    params.horizontal =
        (data[0] & 16) ? Engine::HorizontalWrapMode::Overflow : Engine::HorizontalWrapMode::Wrap;
    params.alignment = static_cast<Engine::TextAnchor>((data[0] >> 5) % 9);
    const LayoutResult laid = LayOut(shaped, params, System().atlas);
    // One colour index per quad, or none when the text has no colour tags.
    if (laid.colorOf.size() != (shaped.styled.colors.empty() ? 0 : laid.quads.size())) __builtin_trap();
    for (const GlyphQuad& q : laid.quads)
        if (q.page >= System().atlas.PageCount()) __builtin_trap();
    for (const auto& line : laid.shown)
        if (line.begin > line.end || line.end > shaped.styled.chars.size()) __builtin_trap();
    return 0;
}
