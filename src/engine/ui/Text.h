#pragma once
// Text: a UI text label. `isLanguage` marks the text as a localisation key, so that the UI
// helpers replace it with its translation. `font` names a font asset (engine/text/FontLibrary.h);
// an unknown name draws with the default font. The layout and drawing fields follow the usual
// UI text: line spacing as a multiple of the font's line height, rich-text tags (colour, bold,
// italic, size; engine/text/RichText.h), best fit between resizeTextMinSize and
// resizeTextMaxSize, and overflow modes per direction.
#include <string>

#include "engine/ui/Graphic.h"

namespace Engine {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };
// Bold is drawn by emboldening the outlines, italic by shearing them (engine/text/TextStyle.h).
enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

class Text : public Graphic {
public:
    // The name of the sample's built-in font, the default of every label.
    static constexpr const char* DEFAULT_FONT = "NotoSansSC-Subset";

    std::string text;
    bool isLanguage = false;
    int fontSize = 14;
    std::string font = DEFAULT_FONT;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;
    bool supportRichText = true;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

    // The text as drawn: `text` itself; labels that rewrite their markup (links) override it.
    virtual std::string DisplayText() const { return text; }

    void Deserialize(const Json& fields, SceneReader& reader) override;
};

}  // namespace Engine
