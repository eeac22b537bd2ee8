/*
 * Holds the one shared text state, and starts and ends the FreeType library and HarfBuzz buffer it
 * owns.
 */
#include "engine/text/TextSystem.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "engine/Assert.h"

namespace Engine::TextRender {
namespace {
ServiceState<TextSystem> s_system;
}  // namespace

TextSystem::TextSystem() {
    FT_Library library = nullptr;
    QOV_ASSERT(FT_Init_FreeType(&library) == 0, "FreeType could not start");
    freetype = library;
    buffer = hb_buffer_create();
}

TextSystem::~TextSystem() {
    // Emptied by hand because member destructors run only after this body, when the fonts are
    // gone.
    cache = LayoutCache();
    fonts.clear();  // faces go before their library
    hb_buffer_destroy(buffer);
    FT_Done_FreeType(freetype);
}

TextSystem& System() {
    return s_system.Get();
}

}  // namespace Engine::TextRender
