/*
 * Turns a font name into a loaded font and keeps it for later calls. Find looks among the text
 * system's loaded fonts, then has LoadNamed fetch bytes, registered ones before built-in ones, and
 * Font::Load opens them with both FreeType and HarfBuzz over the same memory. Names that failed
 * are remembered until Register advances the generation, which makes Find forget them and try
 * again. Registered bytes are behind a mutex; loaded fonts and failures are used without one.
 */
#include "engine/text/FontLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/ServiceState.h"
#include "engine/text/TextSystem.h"
#include "engine/ui/Text.h"

namespace Engine::TextRender {
namespace {
// Fonts handed over by the asset packages; written on the loader thread, read on the main
// thread, so guarded by its mutex.
struct RegisteredFonts {
    std::mutex mutex;
    std::map<std::string, FontBytes, std::less<>> bytes;
    std::atomic<std::uint64_t> generation{0};
};
ServiceState<RegisteredFonts> s_registered;
std::atomic<std::uint32_t> s_nextFontId{1};  // unique per process, so atlas keys never mix fonts

// The shared pointer is copied under the lock, so the caller's bytes stay alive even when Register
// replaces the entry right after.
FontBytes RegisteredBytes(std::string_view name) {
    RegisteredFonts& registered = s_registered.Get();
    std::lock_guard lock(registered.mutex);
    const auto found = registered.bytes.find(name);
    return found == registered.bytes.end() ? nullptr : found->second;
}

FontBytes BuiltinBytes(std::string_view name) {
    const std::string relative = "Fonts/" + std::string(name);
    if (!IsSafeRelativePath(relative)) return nullptr;
    // The .otf file wins when both exist. A file that cannot be opened yields an empty buffer,
    // which Font::Load refuses.
    for (const char* extension : {".otf", ".ttf"}) {
        const std::filesystem::path path = Resources::Root() + "/" + relative + extension;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        std::ifstream in(path, std::ios::binary);
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                 std::istreambuf_iterator<char>());
        if (in.bad()) return nullptr;
        return bytes;
    }
    return nullptr;
}

std::string FreeTypeError(FT_Error code) {
    const char* text = FT_Error_String(code);
    return text ? text : "FreeType error " + std::to_string(code);
}

// Loads name into the system's fonts; null with the reason on failure.
Font* LoadNamed(TextSystem& system, std::string_view name, std::string& why) {
    FontBytes bytes = RegisteredBytes(name);
    if (!bytes) bytes = BuiltinBytes(name);
    if (!bytes) {
        why = "is neither a loaded font asset nor a built-in font (Fonts/" + std::string(name) +
              ".otf or .ttf)";
        return nullptr;
    }
    auto font = Font::Load(std::string(name), std::move(bytes), &why);
    if (!font) return nullptr;
    Font* raw = font.get();
    system.fonts.emplace(std::string(name), std::move(font));
    return raw;
}
}  // namespace

// The body runs before the members are destroyed, so m_bytes outlives both handles that read from
// it. After a failed Load either handle may be null.
Font::~Font() {
    if (m_shaper) hb_font_destroy(m_shaper);
    if (m_face) FT_Done_Face(m_face);
}

std::unique_ptr<Font> Font::Load(std::string name, FontBytes bytes, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<Font> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (!bytes || bytes->empty()) return fail("has no bytes");
    std::unique_ptr<Font> font(new Font());
    font->m_name = std::move(name);
    // Neither library copies the data, so the font takes its share of the bytes before any pointer
    // into them is handed out.
    font->m_bytes = std::move(bytes);
    const auto* data = font->m_bytes->data();
    const auto size = font->m_bytes->size();
    FT_Face face = nullptr;
    if (const FT_Error code =
            FT_New_Memory_Face(System().freetype, data, static_cast<FT_Long>(size), 0, &face))
        return fail("cannot be read as a font: " + FreeTypeError(code));
    // Stored at once, so that each later failure releases the face through the destructor.
    font->m_face = face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return fail("has no scalable outlines");
    if (face->num_glyphs <= 1) return fail("has no glyphs");
    font->m_unitsPerEm = face->units_per_EM;

    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned>(size),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hbFace = hb_face_create(blob, 0);
    // Each HarfBuzz object holds a reference to the one it was made from, so the local references
    // can be dropped and destroying m_shaper releases the rest.
    hb_blob_destroy(blob);
    const unsigned upem = hb_face_get_upem(hbFace);
    const unsigned glyphs = hb_face_get_glyph_count(hbFace);
    font->m_shaper = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    // HarfBuzz answers unreadable data with an empty object, not null, so the failure shows in the
    // glyph count.
    if (glyphs == 0 || upem == 0) return fail("has tables the shaper cannot read");
    // With the scale equal to the em, shaping results come out in font units: half an em is 1024
    // in a 2048-unit font.
    hb_font_set_scale(font->m_shaper, font->m_unitsPerEm, font->m_unitsPerEm);

    hb_font_extents_t extents{};
    if (hb_font_get_h_extents(font->m_shaper, &extents) && extents.ascender > extents.descender) {
        font->m_ascender = extents.ascender;
        font->m_descender = extents.descender;
        font->m_lineGap = std::max(0, static_cast<int>(extents.line_gap));
    } else if (face->ascender > face->descender) {
        font->m_ascender = face->ascender;
        font->m_descender = face->descender;
        // The gap is what the line height leaves beyond ascender and descender: height 1200,
        // ascender 900 and descender -200 give 100.
        font->m_lineGap = std::max(0, face->height - face->ascender + face->descender);
    } else {
        // Neither library has usable metrics, so the em is split 88 to 12: 2048 units give 1802
        // and -245.
        font->m_ascender = font->m_unitsPerEm * 88 / 100;
        font->m_descender = -font->m_unitsPerEm * 12 / 100;
    }
    font->m_id = s_nextFontId.fetch_add(1);
    return font;
}

void FontLibrary::Register(const std::string& name, std::vector<std::uint8_t> bytes) {
    RegisteredFonts& registered = s_registered.Get();
    {
        std::lock_guard lock(registered.mutex);
        registered.bytes[name] = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    }
    // Advanced only after the bytes are stored. The other way round, Find could see the new
    // number, miss the bytes and record the failure as current, with no retry until another
    // Register.
    registered.generation.fetch_add(1);
}

std::uint64_t FontLibrary::Generation() {
    return s_registered.Get().generation.load();
}

Font* FontLibrary::Find(std::string_view name) {
    TextSystem& system = System();
    const std::uint64_t generation = Generation();
    if (system.fallbackGeneration != generation) {
        system.fallbacks.clear();  // a new font may answer a name that fell back
        system.fallbackGeneration = generation;
    }
    const std::string_view defaultName = Text::DEFAULT_FONT;
    auto loadOrFallBack = [&](std::string_view wanted) -> Font* {
        if (auto found = system.fonts.find(wanted); found != system.fonts.end()) return found->second.get();
        if (system.fallbacks.count(wanted)) return nullptr;
        std::string why;
        if (Font* font = LoadNamed(system, wanted, why)) return font;
        system.fallbacks.emplace(std::string(wanted), why);
        if (wanted == defaultName) {
            Debug::LogError("Text: the default font '" + std::string(defaultName) + "' " + why +
                            "; text is not drawn");
        } else {
            Debug::LogError("Text: the font '" + std::string(wanted) + "' " + why +
                            "; using the default font '" + std::string(defaultName) + "'");
        }
        return nullptr;
    };
    if (!name.empty()) {
        if (Font* font = loadOrFallBack(name)) return font;
    }
    // When name is the default font and has just failed, this call meets the recorded failure and
    // returns null without a second log.
    return loadOrFallBack(defaultName);
}

}  // namespace Engine::TextRender
