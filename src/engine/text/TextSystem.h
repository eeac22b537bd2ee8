#pragma once
// The text engine's process-wide state: the FreeType library, the loaded fonts, the glyph
// atlas, the layout cache of the labels and the characters already reported missing. Created
// on first use, destroyed by Runtime::ResetForTests (every atlas page and cache goes with it).
// Main thread. Internal to engine/text.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "engine/ServiceState.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/LayoutCache.h"

struct FT_LibraryRec_;
struct hb_buffer_t;

namespace Engine::TextRender {

struct TextSystem {
    TextSystem();
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    FT_LibraryRec_* freetype = nullptr;
    hb_buffer_t* buffer = nullptr;                                    // reused by every shaping call
    std::map<std::string, std::unique_ptr<Font>, std::less<>> fonts;  // loaded, by name
    std::map<std::string, std::string, std::less<>> fallbacks;        // name -> why it fell back
    std::uint64_t fallbackGeneration = 0;
    GlyphAtlas atlas;
    LayoutCache cache;
    std::unordered_set<char32_t> reportedMissing;
    std::uint64_t shapeCalls = 0;
};

TextSystem& System();

}  // namespace Engine::TextRender
