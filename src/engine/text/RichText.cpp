#include "engine/text/RichText.h"

#include <string_view>

#include "engine/ColorUtility.h"

namespace Engine::TextRender {
namespace {
std::string Ascii(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c >= 0x80) return {};
        out += static_cast<char>(c);
    }
    return out;
}

bool IsDecimal(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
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
        out.colorOf.assign(text.size(), -1);
        out.chars.swap(text);
        return;
    }
    ParseRichText(static_cast<const std::u32string&>(text), rich, out);
}

void ParseRichText(const std::u32string& text, bool rich, StyledText& out) {
    out.colors.clear();
    if (!rich || text.find(U'<') == std::u32string::npos) {
        out.chars = text;
        out.colorOf.assign(text.size(), -1);
        return;
    }
    out.chars.clear();
    out.colorOf.clear();
    out.chars.reserve(text.size());
    out.colorOf.reserve(text.size());
    std::vector<std::int32_t> open;       // colour stack
    std::vector<std::string> openStyles;  // "b", "i", "size"
    std::size_t i = 0;
    while (i < text.size()) {
        if (rich && text[i] == U'<') {
            const std::size_t close = text.find(U'>', i + 1);
            if (close != std::u32string::npos && close - i <= 64) {
                const std::string tag = Ascii(std::u32string_view(text).substr(i + 1, close - i - 1));
                bool consumed = false;
                if (tag.rfind("color=", 0) == 0) {
                    Color color;
                    if (ColorUtility::TryParseHtmlString(tag.substr(6), color)) {
                        out.colors.push_back(color);
                        open.push_back(static_cast<std::int32_t>(out.colors.size() - 1));
                        consumed = true;
                    }
                } else if (tag == "/color") {
                    if (!open.empty()) open.pop_back(), consumed = true;
                } else if (tag == "b" || tag == "i" ||
                           (tag.rfind("size=", 0) == 0 && IsDecimal(tag.substr(5)))) {
                    openStyles.push_back(tag.substr(0, tag.find('=')));
                    consumed = true;
                } else if (tag == "/b" || tag == "/i" || tag == "/size") {
                    const std::string name = tag.substr(1);
                    for (auto it = openStyles.rbegin(); it != openStyles.rend(); ++it) {
                        if (*it == name) {
                            openStyles.erase(std::next(it).base());
                            consumed = true;
                            break;
                        }
                    }
                }
                if (consumed) {
                    i = close + 1;
                    continue;
                }
            }
        }
        out.chars += text[i];
        out.colorOf.push_back(open.empty() ? -1 : open.back());
        ++i;
    }
}

}  // namespace Engine::TextRender
