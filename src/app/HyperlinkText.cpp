/*
 * Turns link markup into coloured rich text and finds which link a click landed on. RenderedText
 * and Links both split the label through Walk and must build the same string, because Links counts
 * shown characters in it and those indices pick cells out of CharacterCells. A click goes from
 * screen to local coordinates, through LinkAt over those cells, to the callback. The callback and
 * the link colour sit in one state shared by all labels.
 */
#include "app/HyperlinkText.h"

#include <regex>

#include "engine/ColorUtility.h"
#include "engine/RectTransform.h"
#include "engine/ServiceState.h"
#include "engine/text/RichText.h"
#include "engine/text/TextHitTest.h"
#include "engine/text/Utf8.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransformUtility.h"
#include "util/ColorHelper.h"

namespace Startup {
namespace {
struct HyperlinkState {
    HyperlinkText::ClickCallback callback;
    Engine::Color linkColor = Engine::Color::blue();
};
Engine::ServiceState<HyperlinkState> s_state;

// Compiled once, on first use. The lazy content group ends a link at the nearest closing tag, and
// since '.' does not match a line break, a link whose text holds one is treated as plain text.
const std::regex& LinkRegex() {
    static const std::regex pattern{std::string(HyperlinkText::LINK_PATTERN)};
    return pattern;
}

// Removes the rich-text tags a label understands (colour, bold, italic, size).
std::string StripMarkup(const std::string& text) {
    static const std::regex tags{"</?(color|b|i|size)(=[^>\\n\\s]+)?>"};
    return std::regex_replace(text, tags, "");
}

// Removes colour tags only: a link's own colour replaces them, its other styles are drawn.
std::string StripColours(const std::string& text) {
    static const std::regex tags{"</?color(=[^>\\n\\s]+)?>"};
    return std::regex_replace(text, tags, "");
}

// Walks the label's text: calls plain(text) for text outside links and link(href, content).
template <class Plain, class OnLink>
void Walk(const std::string& text, Plain plain, OnLink link) {
    // Offsets count bytes. With "ab", a link 16 bytes long and then "e", the match starts at 2, so
    // plain gets "ab", done becomes 18 and the last plain gets "e". Adjacent links give plain an
    // empty string.
    std::size_t done = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), LinkRegex()); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        plain(text.substr(done, static_cast<std::size_t>(m.position(0)) - done));
        link(m[1].str(), m[2].str());
        done = static_cast<std::size_t>(m.position(0) + m.length(0));
    }
    plain(text.substr(done));
}
}  // namespace

void HyperlinkText::RegisterClickCallback(ClickCallback callback, const std::string& innerColor) {
    HyperlinkState& state = s_state.Get();
    state.callback = std::move(callback);
    if (innerColor.empty()) return;
    // Parsed into a local so that a bad colour leaves linkColor alone; "00ff00" is tried as
    // "#00ff00".
    Engine::Color color;
    if (Engine::ColorUtility::TryParseHtmlString(innerColor[0] == '#' ? innerColor : "#" + innerColor, color))
        state.linkColor = color;
}

Engine::Color HyperlinkText::InnerTextClolr() {
    return s_state.Get().linkColor;
}

void HyperlinkText::InnerTextClolr(const Engine::Color& color) {
    s_state.Get().linkColor = color;
}

std::u32string HyperlinkText::ShownCharacters() const {
    return Engine::TextRender::ParseRichText(Engine::TextRender::DecodeUtf8(RenderedText()), supportRichText)
        .chars;
}

std::string HyperlinkText::RenderedText() const {
    std::string out;
    const Engine::Color color = InnerTextClolr();
    Walk(
        text, [&](const std::string& plain) { out += plain; },
        [&](const std::string&, const std::string& content) {
            // Inner colour tags are removed first, since one nested inside the added colour would
            // win over it.
            out += Core::ColorHelper::ToColor(StripColours(content), color);
        });
    return out;
}

std::vector<HyperlinkText::Link> HyperlinkText::Links() const {
    // Counted on the rendered text as the text engine parses it, so indices match the layout's.
    std::vector<Link> links;
    std::string rendered;
    const Engine::Color color = InnerTextClolr();
    Walk(
        text, [&](const std::string& plain) { rendered += plain; },
        [&](const std::string& href, const std::string& content) {
            // begin must be measured before the link is appended and end after it. With rich text
            // on, "ab" followed by a link showing "cd" gives begin 2 and end 4. StripMarkup also
            // drops bold, italic and size tags from the reported content.
            const std::size_t begin = Engine::TextRender::ShownLength(rendered, supportRichText);
            rendered += Core::ColorHelper::ToColor(StripColours(content), color);
            links.push_back({href, StripMarkup(content), begin,
                             Engine::TextRender::ShownLength(rendered, supportRichText)});
        });
    return links;
}

std::vector<Engine::Rect> HyperlinkText::CharacterCells() const {
    std::vector<Engine::Rect> cells;
    const Engine::RectTransform* rect = rectTransform();
    if (!rect) return cells;
    const Engine::Rect area = rect->rect();
    const auto boxes = Engine::TextRender::CharacterBoxes(*this, area.width, area.height);
    cells.reserve(boxes.size());
    for (const auto& box : boxes) {
        // A character that is not drawn still gets a zero-size cell, so that cell i stays
        // character i for the indices in Link.
        if (!box.shown) {
            cells.push_back({area.xMin(), area.yMin(), 0, 0});
            continue;
        }
        cells.push_back({area.xMin() + box.x0, area.yMin() + box.y0, box.x1 - box.x0, box.y1 - box.y0});
    }
    return cells;
}

std::optional<HyperlinkText::Link> HyperlinkText::LinkAt(Engine::Vector2 localPoint) const {
    const Engine::RectTransform* rect = rectTransform();
    // A point outside the label's rectangle hits nothing, even where text overflows it.
    if (!rect || !rect->rect().Contains(localPoint)) return std::nullopt;
    const auto links = Links();
    if (links.empty()) return std::nullopt;
    const auto cells = CharacterCells();
    for (const Link& link : links) {
        for (std::size_t i = link.begin; i < link.end && i < cells.size(); ++i) {
            const Engine::Rect& cell = cells[i];
            // A cell owns its left edge and its top (the next cell its right, the line below
            // its bottom).
            if (cell.width > 0 && localPoint.y <= cell.yMax() && localPoint.y > cell.yMin() &&
                localPoint.x >= cell.xMin() && localPoint.x < cell.xMax())
                return link;
        }
    }
    return std::nullopt;
}

std::optional<Engine::Vector2> HyperlinkText::LinkCenter(const Link& link) const {
    const auto cells = CharacterCells();
    // The bound on cells.size() also covers the empty list CharacterCells returns without a
    // RectTransform.
    for (std::size_t i = link.begin; i < link.end && i < cells.size(); ++i)
        if (cells[i].width > 0) return cells[i].center();
    return std::nullopt;
}

void HyperlinkText::OnPointerClick(Engine::PointerEventData& eventData) {
    Engine::Vector2 local;
    const Engine::Canvas* owner = canvas();
    if (!Engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
            rectTransform(), eventData.position, owner ? owner->eventCamera() : nullptr, local))
        return;
    const auto link = LinkAt(local);
    if (!link) return;
    // link is a local copy, so its strings outlast a change the callback makes to the label's
    // text. The callback must not call RegisterClickCallback, which would replace the function
    // while it runs.
    if (const auto& callback = s_state.Get().callback) callback(link->href, link->content);
}

}  // namespace Startup
