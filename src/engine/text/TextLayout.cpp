#include "engine/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Log.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/LineBreak.h"
#include "engine/text/TextSystem.h"

namespace Engine::TextRender {
namespace {
constexpr float kFitSlack = 0.01f;

struct Line {
    std::size_t paragraph = 0;
    std::size_t begin = 0, end = 0;  // characters
    double width = 0;                // font units, trailing spaces excluded
};

// One pass per line: the pen advances while break opportunities are noted, and the line's
// width without trailing spaces ("ink") is kept as it goes, so no line is summed twice.
void BreakParagraph(const std::u32string& chars, std::size_t index, const ShapedText::Paragraph& paragraph,
                    bool wrap, double maxWidth, std::vector<Line>& lines) {
    const std::size_t begin = paragraph.begin;
    const std::size_t end = paragraph.end;
    const std::int32_t* advance = paragraph.advance.data();  // [j - begin] for character j
    const std::uint8_t* clusterStart = paragraph.clusterStart.data();
    if (begin == end) {
        lines.push_back({index, begin, end, 0});
        return;
    }
    std::size_t lineStart = begin;
    while (lineStart < end) {
        std::int64_t x = 0;
        std::int64_t ink = 0;         // width up to the last character that is not a space
        std::size_t lastBreak = 0;    // 0: none (a break is never at a line's first character)
        std::int64_t inkAtBreak = 0;  // ink of the line ending at lastBreak
        std::size_t breakAt = end;
        for (std::size_t j = lineStart; j < end; ++j) {
            const char32_t c = chars[j];
            const std::size_t at = j - begin;
            if (j > lineStart && clusterStart[at] &&
                (BothIdeographs(chars[j - 1], c) || CanBreakBetween(chars[j - 1], c))) {
                lastBreak = j;
                inkAtBreak = ink;
            }
            const bool space = IsBreakingSpace(c);
            if (wrap && j > lineStart && !space && advance[at] > 0 &&
                static_cast<double>(x + advance[at]) > maxWidth) {
                if (lastBreak > lineStart) {
                    breakAt = lastBreak;
                    ink = inkAtBreak;
                } else {          // one word longer than the line: split it where it overflows
                    breakAt = j;  // a character with an advance starts its cluster
                }
                break;
            }
            x += advance[at];
            if (!space) ink = x;
        }
        lines.push_back({index, lineStart, breakAt, static_cast<double>(ink)});
        lineStart = breakAt;
    }
}

struct Metrics {
    double scale, ascent, blockLine, advance;  // canvas units
};

Metrics MetricsAt(const Font& font, float size, float lineSpacing) {
    Metrics m{};
    m.scale = static_cast<double>(size) / font.unitsPerEm();
    m.ascent = font.ascender() * m.scale;
    m.blockLine = (font.ascender() - font.descender()) * m.scale;
    m.advance = (font.ascender() - font.descender() + font.lineGap()) * m.scale * lineSpacing;
    return m;
}

double BlockHeight(const Metrics& m, std::size_t lines) {
    return lines == 0 ? 0 : m.blockLine + m.advance * static_cast<double>(lines - 1);
}

// Work buffers of the layout, kept per thread so that a layout allocates nothing once warm.
struct Work {
    std::vector<Line> lines;
    std::vector<float> pens;  // pen position before each glyph of a line
};
Work& ThreadWork() {
    thread_local Work work;
    return work;
}

void BreakAll(const ShapedText& shaped, bool wrap, double maxWidth, std::vector<Line>& lines) {
    lines.clear();
    for (std::size_t p = 0; p < shaped.paragraphs.size(); ++p)
        BreakParagraph(shaped.styled.chars, p, shaped.paragraphs[p], wrap, maxWidth, lines);
}

bool Fits(const ShapedText& shaped, const LayoutParams& params, int size) {
    const Metrics m = MetricsAt(*shaped.font, static_cast<float>(size), params.lineSpacing);
    const double maxWidth = params.width / m.scale;
    std::vector<Line>& lines = ThreadWork().lines;
    BreakAll(shaped, params.horizontal == HorizontalWrapMode::Wrap, maxWidth, lines);
    if (BlockHeight(m, lines.size()) > params.height + kFitSlack) return false;
    for (const Line& line : lines)
        if (line.width * m.scale > params.width + kFitSlack) return false;
    return true;
}

void ReportMissing(const Font& font, char32_t c) {
    TextSystem& system = System();
    if (!system.reportedMissing.insert(c).second) return;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    Debug::LogWarning("Text: the font '" + font.name() + "' has no glyph for " + code + "; drawn as a box");
}
}  // namespace

ShapedText ShapeText(const Font& font, StyledText styled) {
    ShapedText shaped;
    shaped.styled = std::move(styled);
    ShapeText(font, shaped);
    return shaped;
}

void ShapeText(const Font& font, ShapedText& shaped) {
    shaped.font = &font;
    std::u32string& chars = shaped.styled.chars;
    std::size_t begin = 0;
    std::size_t count = 0;
    for (std::size_t end = 0;; ++end) {  // one pass: spaces for tabs and CRs, paragraphs at LF
        if (end < chars.size()) {
            char32_t& c = chars[end];
            if (c == U'\t' || c == U'\r') c = U' ';  // no tab stops; CR of CR LF draws as nothing
            if (c != U'\n') continue;
        }
        if (shaped.paragraphs.size() <= count) shaped.paragraphs.emplace_back();
        ShapedText::Paragraph& paragraph = shaped.paragraphs[count++];
        paragraph.begin = begin;
        paragraph.end = end;
        Shape(font, std::u32string_view(chars).substr(begin, end - begin), static_cast<std::uint32_t>(begin),
              paragraph.glyphs, paragraph.advance, paragraph.clusterStart);
        if (end >= chars.size()) break;
        begin = end + 1;
    }
    shaped.paragraphs.resize(count);
}

LayoutResult LayOut(const ShapedText& shaped, const LayoutParams& params, GlyphAtlas& atlas) {
    LayoutResult result;
    LayOut(shaped, params, atlas, result);
    return result;
}

void LayOut(const ShapedText& shaped, const LayoutParams& params, GlyphAtlas& atlas, LayoutResult& result) {
    result.quads.clear();
    result.colorOf.clear();
    result.shown.clear();
    result.fontSize = result.lines = result.shownLines = 0;
    if (!shaped.font || !std::isfinite(params.width) || !std::isfinite(params.height) ||
        !std::isfinite(params.lineSpacing))
        return;
    const Font& font = *shaped.font;

    int size = params.fontSize;
    if (params.bestFit) {
        int low = std::max(1, std::min(params.minSize, params.maxSize));
        int high = std::max(low, params.maxSize);
        size = low;
        while (low <= high) {  // largest size that fits; fitting shrinks as the size grows
            const int mid = low + (high - low) / 2;
            if (Fits(shaped, params, mid)) {
                size = mid;
                low = mid + 1;
            } else {
                high = mid - 1;
            }
        }
    }
    result.fontSize = size;
    if (size <= 0) return;

    const Metrics m = MetricsAt(font, static_cast<float>(size), params.lineSpacing);
    const bool wrap = params.horizontal == HorizontalWrapMode::Wrap;
    std::vector<Line>& lines = ThreadWork().lines;
    BreakAll(shaped, wrap, params.width / m.scale, lines);
    result.lines = static_cast<int>(lines.size());
    std::size_t shown = lines.size();
    if (params.vertical == VerticalWrapMode::Truncate) {
        while (shown > 0 && BlockHeight(m, shown) > params.height + kFitSlack)
            --shown;
    }
    result.shownLines = static_cast<int>(shown);

    const double block = BlockHeight(m, shown);
    double top = params.height;
    const int anchor = static_cast<int>(params.alignment);
    if (anchor / 3 == 1) top = (params.height + block) / 2;
    if (anchor / 3 == 2) top = block;

    const int pixelSize = std::clamp(static_cast<int>(std::lround(size)), 1, GlyphAtlas::MAX_PIXEL_SIZE);
    const double k = static_cast<double>(size) / pixelSize;
    const float scale = static_cast<float>(m.scale);
    const float kf = static_cast<float>(k);
    const std::u32string& chars = shaped.styled.chars;
    result.quads.reserve(chars.size());
    const bool tagged = !shaped.styled.colors.empty();  // untagged text keeps no colorOf
    if (tagged) result.colorOf.reserve(chars.size());
    for (std::size_t li = 0; li < shown; ++li) {
        const Line& line = lines[li];
        result.shown.push_back({line.begin, line.end, static_cast<float>(line.width * m.scale)});
        const float baseline = static_cast<float>(top - m.ascent - m.advance * static_cast<double>(li));
        float pen = 0;
        if (anchor % 3 == 1) pen = static_cast<float>((params.width - line.width * m.scale) / 2);
        if (anchor % 3 == 2) pen = static_cast<float>(params.width - line.width * m.scale);
        const auto& glyphs = shaped.paragraphs[line.paragraph].glyphs;
        // Glyphs run in cluster order (left to right): the line's glyphs are one stretch.
        const auto first =
            std::lower_bound(glyphs.begin(), glyphs.end(), line.begin,
                             [](const ShapedGlyph& g, std::size_t at) { return g.cluster < at; });
        auto last = first;
        while (last != glyphs.end() && last->cluster < line.end)
            ++last;
        // The pen positions first, in a loop of their own: each depends on the one before, and
        // in the loop below (with its calls into the atlas) the running sum would live in memory.
        std::vector<float>& pens = ThreadWork().pens;
        pens.resize(static_cast<std::size_t>(last - first));
        for (auto it = first; it != last; ++it) {
            pens[static_cast<std::size_t>(it - first)] = pen;
            pen += static_cast<float>(it->advance) * scale;
        }
        for (auto it = first; it != last; ++it) {
            const ShapedGlyph& g = *it;
            const float at = pens[static_cast<std::size_t>(it - first)];
            const char32_t c = chars[g.cluster];
            const GlyphSlot* slot = nullptr;
            if (!IsBreakingSpace(c)) {
                if (g.glyph == 0) {
                    ReportMissing(font, c);
                    slot = atlas.Box(pixelSize);
                } else {
                    slot = atlas.Glyph(font, g.glyph, pixelSize);
                }
            }
            if (slot && slot->width > 0) {
                const float x0 =
                    at + static_cast<float>(g.xOffset) * scale + static_cast<float>(slot->left) * kf;
                const float y1 =
                    baseline + static_cast<float>(g.yOffset) * scale + static_cast<float>(slot->top) * kf;
                GlyphQuad& q = result.quads.emplace_back();
                q.x0 = x0;
                q.y1 = y1;
                q.x1 = x0 + static_cast<float>(slot->width) * kf;
                q.y0 = y1 - static_cast<float>(slot->height) * kf;
                q.u0 = slot->u0;
                q.u1 = slot->u1;
                q.v0 = slot->v0;
                q.v1 = slot->v1;
                q.r = q.g = q.b = q.a = 255;
                q.page = slot->page;
                if (tagged) result.colorOf.push_back(shaped.styled.colorOf[g.cluster]);
            }
        }
    }
}

}  // namespace Engine::TextRender
