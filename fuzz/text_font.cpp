// Fuzzes font loading and layout: any bytes either load as a font, or are refused with a
// reason; a font that loads shapes, breaks, rasterises (regular, emboldened and sheared
// outlines) and places a mixed Chinese and Latin paragraph (with colour, style and size tags
// and a character it may lack) without faults.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/TextLayout.h"
#include "engine/text/TextSystem.h"
#include "engine/text/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    std::string error;
    {
        auto font = Engine::TextRender::Font::Load("fuzz", bytes, &error);
        if (!font) {
            if (error.empty()) __builtin_trap();  // a refusal always says why
        } else {
            using namespace Engine::TextRender;
            const ShapedText shaped = ShapeText(
                *font,
                ParseRichText(
                    DecodeUtf8("中文，<color=#FF0000>Latin <b>words</b></color> 和<i>标点</i>。\n第二行 "
                               "<size=31><b><i>\xE0\xB8\x81</i></b></size>"),
                    true),
                static_cast<Engine::FontStyle>(size > 2 ? data[2] % 4 : 0));
            LayoutParams params;
            params.width = 120;
            params.height = 80;
            params.fontSize = size > 0 ? 4 + data[0] % 60 : 20;
            params.bestFit = size > 1 && (data[1] & 1);
            params.minSize = 6;
            params.maxSize = 48;
            const LayoutResult laid = LayOut(shaped, params, System().atlas);
            for (const GlyphQuad& q : laid.quads)
                if (q.page >= System().atlas.PageCount()) __builtin_trap();
        }
    }
    Engine::Runtime::ResetForTests();  // a fresh atlas and font library each input
    return 0;
}
