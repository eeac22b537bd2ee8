#pragma once
// HyperlinkText: a text label whose text may hold links, "<a href=VALUE>TEXT</a>" (VALUE holds
// no '>', line break or white space), with colour markup "<color=C>...</color>" allowed inside
// a link. Links are shown in one link colour (InnerTextClolr, blue until set) and a pointer
// click that lands on a link's characters calls the one click callback of all labels with the
// link's value and text (colour markup removed).
//
// What a click hit is found on the text engine's layout of the label, the one that is drawn
// (engine/text/TextHitTest.h): wrapping, alignment, best fit and styles as on screen, so a link
// wrapped onto two lines is hit on both. A character's cell is its advance across and its
// line's ascender to descender up. Bold, italic and size markup inside a link is drawn; colour
// markup there gives way to the link colour. Main thread.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Text.h"

namespace Startup {

class HyperlinkText : public Engine::Text, public Engine::IPointerClickHandler {
public:
    static constexpr std::string_view LINK_PATTERN = "<a href=([^>\\n\\s]+)>(.*?)(</a>)";
    static constexpr std::string_view COLOR_PATTERN = "<color=([^>\\n\\s]+)>(.*?)(</color>)";
    using ClickCallback = std::function<void(const std::string& href, const std::string& content)>;

    // Sets the click callback of every label; innerColor, when it parses as an HTML colour
    // ("#" is put in front when missing), becomes the link colour; the empty text keeps it.
    static void RegisterClickCallback(ClickCallback callback, const std::string& innerColor);
    static Engine::Color InnerTextClolr();
    static void InnerTextClolr(const Engine::Color& color);

    struct Link {
        std::string href;
        std::string content;    // the link's text, colour markup removed
        std::size_t begin = 0;  // shown characters [begin, end) (indices of ShownCharacters)
        std::size_t end = 0;
    };
    // The text as shown, markup removed, as characters (one entry per code point): the
    // characters the text engine draws for RenderedText.
    std::u32string ShownCharacters() const;
    // The text with links replaced by their text in the link colour (rich-text markup).
    std::string RenderedText() const;
    // Drawn as RenderedText: links in the link colour.
    std::string DisplayText() const override { return RenderedText(); }
    std::vector<Link> Links() const;
    // The link under a point in the label's local coordinates, or null.
    std::optional<Link> LinkAt(Engine::Vector2 localPoint) const;
    // The middle of a link's first drawn character in local coordinates (where a click lands
    // on it); none when no character of the link is drawn.
    std::optional<Engine::Vector2> LinkCenter(const Link& link) const;
    // Each shown character's cell in local coordinates, in order, as laid out for drawing (a
    // line break's cell, and the cells of lines cut by truncation, are empty).
    std::vector<Engine::Rect> CharacterCells() const;

    void OnPointerClick(Engine::PointerEventData& eventData) override;
};

}  // namespace Startup
