#pragma once
// FontLibrary: the fonts that text labels name, loaded on first use with FreeType (outlines,
// rasterising) and HarfBuzz (shaping). A name is found, in order, among the fonts registered
// by the asset packages (Register, called when a ".ttf"/".otf" asset is loaded; any thread)
// and among the built-in resources as "Fonts/<name>.otf" or "Fonts/<name>.ttf".
//
// A name that is found nowhere, or whose bytes FreeType or HarfBuzz cannot read, logs one
// error and resolves to the default font (Text::DEFAULT_FONT); so does the empty name. When
// the default font itself cannot be loaded, Find returns null and labels draw nothing.
// A name that fell back is tried again after a later Register of any font.
//
// Main thread, except Register. State lives in the text engine's service state and is
// released by Runtime::ResetForTests.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct FT_FaceRec_;
struct hb_font_t;

namespace Engine::TextRender {

using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// One loaded font. Metrics are in font units (unitsPerEm to the em).
class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Null with a reason when the bytes are not a font that can be shaped and drawn.
    static std::unique_ptr<Font> Load(std::string name, FontBytes bytes, std::string* error);

    const std::string& name() const { return m_name; }
    std::uint32_t id() const { return m_id; }  // unique for the process's lifetime
    int unitsPerEm() const { return m_unitsPerEm; }
    int ascender() const { return m_ascender; }
    int descender() const { return m_descender; }  // negative below the baseline
    int lineGap() const { return m_lineGap; }
    FT_FaceRec_* face() const { return m_face; }
    hb_font_t* shaper() const { return m_shaper; }  // scaled to font units

private:
    Font() = default;
    std::string m_name;
    std::uint32_t m_id = 0;
    FontBytes m_bytes;
    FT_FaceRec_* m_face = nullptr;
    hb_font_t* m_shaper = nullptr;
    int m_unitsPerEm = 1000;
    int m_ascender = 880;
    int m_descender = -120;
    int m_lineGap = 0;
};

class FontLibrary {
public:
    // Makes bytes available under name (a font asset's name); replaces an earlier registration.
    static void Register(const std::string& name, std::vector<std::uint8_t> bytes);
    // The font for name, or the default font; null when not even that loads.
    static Font* Find(std::string_view name);
    // Bumped by every Register: a layout made before it may have used a fallback.
    static std::uint64_t Generation();
};

}  // namespace Engine::TextRender
