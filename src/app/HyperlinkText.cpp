#include "app/HyperlinkText.h"

#include <regex>

#include "engine/ColorUtility.h"
#include "engine/RectTransform.h"
#include "engine/ServiceState.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransformUtility.h"
#include "util/ColorHelper.h"
#include "util/StringHelper.h"
#include "util/Utf8.h"

namespace Startup {
namespace {
struct HyperlinkState {
    HyperlinkText::ClickCallback callback;
    Engine::Color linkColor = Engine::Color::blue();
};
Engine::ServiceState<HyperlinkState> s_state;

const std::regex& LinkRegex() {
    static const std::regex pattern{std::string(HyperlinkText::LINK_PATTERN)};
    return pattern;
}

// Removes the rich-text tags a label understands (colour, bold, italic, size).
std::string StripMarkup(const std::string& text) {
    static const std::regex tags{"</?(color|b|i|size)(=[^>\\n\\s]+)?>"};
    return std::regex_replace(text, tags, "");
}

std::u32string CodePoints(const std::string& utf8) {
    const std::u16string units = Core::StringHelper::ToUtf16(utf8);
    std::u32string out;
    for (std::size_t i = 0; i < units.size();)
        out += Core::Utf8::DecodeUtf16(units, i);
    return out;
}

// Walks the label's text: calls plain(text) for text outside links and link(href, content).
template <class Plain, class OnLink>
void Walk(const std::string& text, Plain plain, OnLink link) {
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
    std::u32string shown;
    Walk(
        text, [&](const std::string& plain) { shown += CodePoints(StripMarkup(plain)); },
        [&](const std::string&, const std::string& content) { shown += CodePoints(StripMarkup(content)); });
    return shown;
}

std::string HyperlinkText::RenderedText() const {
    std::string out;
    const Engine::Color color = InnerTextClolr();
    Walk(
        text, [&](const std::string& plain) { out += plain; },
        [&](const std::string&, const std::string& content) {
            out += Core::ColorHelper::ToColor(StripMarkup(content), color);
        });
    return out;
}

std::vector<HyperlinkText::Link> HyperlinkText::Links() const {
    std::vector<Link> links;
    std::size_t shown = 0;
    Walk(
        text, [&](const std::string& plain) { shown += CodePoints(StripMarkup(plain)).size(); },
        [&](const std::string& href, const std::string& content) {
            const std::string bare = StripMarkup(content);
            const std::size_t length = CodePoints(bare).size();
            links.push_back({href, bare, shown, shown + length});
            shown += length;
        });
    return links;
}

std::vector<Engine::Rect> HyperlinkText::CharacterCells() const {
    std::vector<Engine::Rect> cells;
    const Engine::RectTransform* rect = rectTransform();
    if (!rect) return cells;
    const Engine::Rect area = rect->rect();
    const float size = static_cast<float>(fontSize > 0 ? fontSize : 14);
    const float lineHeight = size * 1.2f;
    const std::u32string shown = ShownCharacters();
    cells.reserve(shown.size());
    // Lay the characters out line by line from the upper left.
    float x = area.xMin();
    float top = area.yMax();
    for (const char32_t c : shown) {
        if (c == U'\n') {
            cells.push_back({x, top - lineHeight, 0, lineHeight});
            x = area.xMin();
            top -= lineHeight;
            continue;
        }
        const float width = c < 0x80 ? size * 0.5f : size;
        if (x + width > area.xMax() && x > area.xMin()) {
            x = area.xMin();
            top -= lineHeight;
        }
        cells.push_back({x, top - lineHeight, width, lineHeight});
        x += width;
    }
    return cells;
}

std::optional<HyperlinkText::Link> HyperlinkText::LinkAt(Engine::Vector2 localPoint) const {
    const Engine::RectTransform* rect = rectTransform();
    if (!rect || !rect->rect().Contains(localPoint)) return std::nullopt;
    const auto cells = CharacterCells();
    std::optional<std::size_t> hit;
    for (std::size_t i = 0; i < cells.size() && !hit; ++i) {
        const Engine::Rect& cell = cells[i];
        // A cell owns its lower edge's line above it and its left edge (the next cell its right).
        if (localPoint.y <= cell.yMax() && localPoint.y > cell.yMin() && localPoint.x >= cell.xMin() &&
            localPoint.x < cell.xMax())
            hit = i;
    }
    if (!hit) return std::nullopt;
    for (const Link& link : Links())
        if (*hit >= link.begin && *hit < link.end) return link;
    return std::nullopt;
}

std::optional<Engine::Vector2> HyperlinkText::LinkCenter(const Link& link) const {
    const auto cells = CharacterCells();
    if (link.begin >= cells.size() || link.begin >= link.end) return std::nullopt;
    return cells[link.begin].center();
}

void HyperlinkText::OnPointerClick(Engine::PointerEventData& eventData) {
    Engine::Vector2 local;
    const Engine::Canvas* owner = canvas();
    if (!Engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
            rectTransform(), eventData.position, owner ? owner->eventCamera() : nullptr, local))
        return;
    const auto link = LinkAt(local);
    if (!link) return;
    if (const auto& callback = s_state.Get().callback) callback(link->href, link->content);
}

}  // namespace Startup
