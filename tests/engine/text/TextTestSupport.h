/*
 * Takes a UTF-8 string through decoding, rich-text parsing, shaping with the default font and
 * layout against the text system's atlas, and also builds UI labels. The shaped text stays in the
 * fixture after a layout, because the result refers to characters by index and is turned back into
 * strings through it. So a result can be read as lines only until the next Lay call replaces the
 * shaped text.
 */
#pragma once
// Shared pieces of the text tests: a fixture with the sample's built-in font, labels on UI
// objects, and direct layouts of a string.
#include <string>

#include "engine/GameObject.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/TextLayout.h"
#include "engine/text/TextSystem.h"
#include "engine/text/Utf8.h"
#include "engine/ui/Text.h"
#include "support/EngineTest.h"

namespace TextTest {

class TextFixture : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        font = Engine::TextRender::FontLibrary::Find(Engine::Text::DEFAULT_FONT);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so Lay can dereference the
        // font without a check.
        ASSERT_NE(font, nullptr);
    }
    Engine::TextRender::LayoutResult Lay(const std::string& text,
                                         const Engine::TextRender::LayoutParams& params, bool rich = true) {
        shaped = Engine::TextRender::ShapeText(
            *font, Engine::TextRender::ParseRichText(Engine::TextRender::DecodeUtf8(text), rich));
        return Engine::TextRender::LayOut(shaped, params, Engine::TextRender::System().atlas);
    }
    // The shown lines of the last Lay as UTF-8.
    std::vector<std::string> Lines(const Engine::TextRender::LayoutResult& result) const {
        std::vector<std::string> lines;
        // Ranges are half-open, and an empty one still adds an empty string, so the output has one
        // entry per shown line.
        for (const auto& range : result.shown) {
            std::string line;
            for (std::size_t i = range.begin; i < range.end; ++i)
                AppendUtf8(line, shaped.styled.chars[i]);
            lines.push_back(line);
        }
        return lines;
    }
    // Splits the code point into six-bit groups, highest first. U+20AC takes the three-byte
    // branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give the bytes E2 82 AC.
    static void AppendUtf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    Engine::Text* Label(const std::string& text, int size = 20) {
        auto* label = Engine::GameObject::CreateUI("Label")->AddComponent<Engine::Text>();
        label->text = text;
        label->fontSize = size;
        return label;
    }

    Engine::TextRender::Font* font = nullptr;
    Engine::TextRender::ShapedText shaped;
};

}  // namespace TextTest
