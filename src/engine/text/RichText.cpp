/*
 * Splits label markup into the characters to show and, in step with them, indices into tables of
 * colours and styles. The parser walks the text once, keeping a stack of open colours and a list
 * of open style tags; a recognised tag changes these and is skipped, while the rest is copied as
 * shown text. Text without "<", or with rich off, takes a shortcut that leaves the tables empty.
 */
#include "engine/text/RichText.h"

#include <algorithm>
#include <string_view>

#include "engine/ColorUtility.h"

namespace Engine::TextRender {
namespace {
// One non-ASCII character empties the whole result, which matches no tag name, so such a tag stays
// literal.
std::string Ascii(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c >= 0x80) return {};
        out += static_cast<char>(c);
    }
    return out;
}

// Rejecting the empty string keeps "<size=>" as literal text; signs and spaces are refused as
// well.
bool IsDecimal(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The size of "<size=digits>", clamped to 1..MAX_TAG_SIZE (long digit runs saturate).
int TagSize(std::string_view digits) {
    // Needs digits only, which IsDecimal has checked. Capping at each step keeps the product small
    // enough for int: "12345" runs 1, 12, 123, 1000, 1000, and "0" ends as 1.
    int value = 0;
    for (char c : digits)
        value = std::min(MAX_TAG_SIZE, value * 10 + (c - '0'));
    return std::max(1, value);
}

// An open style tag: 'b', 'i' or 's' (size, with its value).
struct OpenStyle {
    char kind;
    int size;
};

// Rebuilds the style from the tags still open, outermost first, so a later size overrides an
// earlier one. With sizes 20 and 40 open the result is 40, and closing the inner tag brings back
// 20.
RunStyle Fold(const std::vector<OpenStyle>& open) {
    RunStyle style;
    for (const OpenStyle& tag : open) {
        if (tag.kind == 'b') style.bold = true;
        if (tag.kind == 'i') style.italic = true;
        if (tag.kind == 's') style.size = tag.size;
    }
    return style;
}

// The index of style in out.styles (added when new), or -1 for the default style.
std::int32_t StyleIndex(const RunStyle& style, StyledText& out) {
    // Equal styles share one entry, so reopening bold adds nothing to the table.
    if (style == RunStyle{}) return -1;
    for (std::size_t i = 0; i < out.styles.size(); ++i)
        if (out.styles[i] == style) return static_cast<std::int32_t>(i);
    out.styles.push_back(style);
    if (style.size > 0) out.sized = true;
    return static_cast<std::int32_t>(out.styles.size() - 1);
}
}  // namespace

StyledText ParseRichText(const std::u32string& text, bool rich) {
    StyledText out;
    ParseRichText(text, rich, out);
    return out;
}

void ParseRichText(std::u32string&& text, bool rich, StyledText& out) {
    if (!rich || text.find(U'<') == std::u32string::npos) {
        out.colors.clear();
        out.styleOf.clear();
        out.styles.clear();
        out.sized = false;
        out.colorOf.assign(text.size(), -1);
        out.chars.swap(text);
        return;
    }
    ParseRichText(static_cast<const std::u32string&>(text), rich, out);
}

void ParseRichText(const std::u32string& text, bool rich, StyledText& out) {
    // out may still hold an earlier text, so the tables and the flag are reset before either path.
    out.colors.clear();
    out.styleOf.clear();
    out.styles.clear();
    out.sized = false;
    if (!rich || text.find(U'<') == std::u32string::npos) {
        out.chars = text;
        out.colorOf.assign(text.size(), -1);
        return;
    }
    out.chars.clear();
    out.colorOf.clear();
    out.chars.reserve(text.size());
    out.colorOf.reserve(text.size());
    std::vector<std::int32_t> open;  // colour stack
    std::vector<OpenStyle> openStyles;
    std::int32_t style = -1;    // of the characters from here on
    bool perCharacter = false;  // styleOf is being filled (from the first style tag on)
    std::size_t i = 0;
    while (i < text.size()) {
        if (rich && text[i] == U'<') {
            const std::size_t close = text.find(U'>', i + 1);
            // Counts from "<" to ">", which leaves room for at most 63 characters between them.
            if (close != std::u32string::npos && close - i <= 64) {
                const std::string tag = Ascii(std::u32string_view(text).substr(i + 1, close - i - 1));
                bool consumed = false;
                if (tag.rfind("color=", 0) == 0) {
                    Color color;
                    if (ColorUtility::TryParseHtmlString(tag.substr(6), color)) {
                        // Unlike styles, colours aren't merged: each opening tag gets its own
                        // entry, and the stack holds indices into the table.
                        out.colors.push_back(color);
                        open.push_back(static_cast<std::int32_t>(out.colors.size() - 1));
                        consumed = true;
                    }
                } else if (tag == "/color") {
                    if (!open.empty()) open.pop_back(), consumed = true;
                } else if (tag == "b" || tag == "i") {
                    openStyles.push_back({tag[0], 0});
                    consumed = true;
                } else if (tag.rfind("size=", 0) == 0 && IsDecimal(tag.substr(5))) {
                    openStyles.push_back({'s', TagSize(std::string_view(tag).substr(5))});
                    consumed = true;
                } else if (tag == "/b" || tag == "/i" || tag == "/size") {
                    const char kind = tag == "/size" ? 's' : tag[1];
                    // Searches from the innermost tag outwards, so in "<b><i>x</b>" the bold tag
                    // is removed and italic stays open.
                    for (auto it = openStyles.rbegin(); it != openStyles.rend(); ++it) {
                        if (it->kind == kind) {
                            // erase needs a forward iterator; base() of a reverse iterator points
                            // one past its element, hence the step by next.
                            openStyles.erase(std::next(it).base());
                            consumed = true;
                            break;
                        }
                    }
                }
                if (consumed) {
                    if (tag != "/color" && tag.rfind("color=", 0) != 0) {
                        style = StyleIndex(Fold(openStyles), out);
                        // Per-character styles start with the first style tag.
                        if (style >= 0 && !perCharacter) {
                            // Backfills the characters already shown so both arrays stay aligned:
                            // for "ab<b>c", styleOf begins as -1, -1 and then gets 0 for "c". Once
                            // started, filling goes on after the tags close, with -1.
                            out.styleOf.assign(out.chars.size(), -1);
                            perCharacter = true;
                        }
                    }
                    i = close + 1;
                    continue;
                }
            }
        }
        // An unrecognised "<" is copied alone and scanning resumes right behind it, so in "<x<b>y"
        // the characters "<x" are shown and "<b>" still counts as a tag.
        out.chars += text[i];
        out.colorOf.push_back(open.empty() ? -1 : open.back());
        if (perCharacter) out.styleOf.push_back(style);
        ++i;
    }
}

}  // namespace Engine::TextRender
