#include "engine/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "engine/Log.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/LineBreak.h"
#include "engine/text/TextStyle.h"
#include "engine/text/TextSystem.h"

namespace Engine::TextRender {
namespace {
constexpr float kFitSlack = 0.01f;

struct Line {
    std::size_t paragraph = 0;
    std::size_t begin = 0, end = 0;  // characters
    double width = 0;                // font units, trailing spaces excluded
};

// advance: per character of the paragraph, in the unit of maxWidth (paragraph.advance, or its
// sized form). One pass per line: the pen advances while break opportunities are noted, and the
// line's width without trailing spaces ("ink") is kept as it goes, so no line is summed twice.
void BreakParagraph(const std::u32string& chars, std::size_t index, const ShapedText::Paragraph& paragraph,
                    const std::int32_t* advance, bool wrap, double maxWidth, std::vector<Line>& lines) {
    const std::size_t begin = paragraph.begin;
    const std::size_t end = paragraph.end;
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
                } else {
                    // One word longer than the line: split it where it overflows (a character
                    // with an advance starts its cluster).
                    breakAt = j;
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

// Where a line sits in the block: its baseline measured down from the block's top, and its
// extent above and below the baseline (canvas units).
struct LineStack {
    double baseline, ascent, descent;
};

// Breaking units of sized text: 1/kSizedUnit canvas units.
constexpr double kSizedUnit = 64;

// Work buffers of the layout, kept per thread so that a layout allocates nothing once warm.
struct Work {
    std::vector<Line> lines;
    std::vector<LineStack> stack;
    std::vector<std::vector<std::int32_t>> sized;  // per paragraph: advances in sized units
    std::vector<float> pens;                       // pen position before each glyph of a line
};
Work& ThreadWork() {
    thread_local Work work;
    return work;
}

// Breaks every paragraph at the label size `size`; returns the canvas units per unit of the
// lines' widths. Text without sized runs breaks on the shared font-unit advances; with them,
// each character's advance is first scaled by its own size.
double BreakAll(const ShapedText& shaped, const LayoutParams& params, int size, Work& work) {
    const bool wrap = params.horizontal == HorizontalWrapMode::Wrap;
    const double fontScale = static_cast<double>(size) / shaped.font->unitsPerEm();
    const bool sized = shaped.styled.sized;
    if (sized) {
        const double perUnit = kSizedUnit / shaped.font->unitsPerEm();
        work.sized.resize(shaped.paragraphs.size());
        for (std::size_t p = 0; p < shaped.paragraphs.size(); ++p) {
            const ShapedText::Paragraph& paragraph = shaped.paragraphs[p];
            std::vector<std::int32_t>& out = work.sized[p];
            out.resize(paragraph.advance.size());
            for (std::size_t k = 0; k < out.size(); ++k) {
                const double scaled = std::round(
                    paragraph.advance[k] *
                    static_cast<double>(shaped.styled.SizeAt(paragraph.begin + k, size)) * perUnit);
                out[k] = static_cast<std::int32_t>(
                    std::clamp<double>(scaled, std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max()));
            }
        }
    }
    const double maxWidth = sized ? params.width * kSizedUnit : params.width / fontScale;
    work.lines.clear();
    for (std::size_t p = 0; p < shaped.paragraphs.size(); ++p) {
        const ShapedText::Paragraph& paragraph = shaped.paragraphs[p];
        BreakParagraph(shaped.styled.chars, p, paragraph,
                       sized ? work.sized[p].data() : paragraph.advance.data(), wrap, maxWidth, work.lines);
    }
    return sized ? 1 / kSizedUnit : fontScale;
}

// Stacks the lines of work.lines into work.stack: each line ascender-to-descender high at the
// largest size on it, consecutive baselines lineSpacing x (upper descent + line gap + lower
// ascent) apart.
void StackLines(const ShapedText& shaped, int size, float lineSpacing, Work& work) {
    const Font& font = *shaped.font;
    const double perSize = 1.0 / font.unitsPerEm();
    work.stack.clear();
    double baseline = 0, below = 0;  // below: the upper line's descent plus half the gap
    for (std::size_t i = 0; i < work.lines.size(); ++i) {
        int lineSize = size;
        if (shaped.styled.sized) {
            const Line& line = work.lines[i];
            if (line.end > line.begin) lineSize = 0;
            for (std::size_t c = line.begin; c < line.end; ++c)
                lineSize = std::max(lineSize, shaped.styled.SizeAt(c, size));
        }
        const double s = lineSize * perSize;
        const double ascent = font.ascender() * s, descent = -font.descender() * s,
                     halfGap = font.lineGap() * s / 2;
        baseline = i == 0 ? ascent : baseline + lineSpacing * (below + halfGap + ascent);
        below = descent + halfGap;
        work.stack.push_back({baseline, ascent, descent});
    }
}

// The height of the first `lines` stacked lines.
double BlockHeight(const Work& work, std::size_t lines) {
    if (lines == 0) return 0;
    const LineStack& last = work.stack[lines - 1];
    return last.baseline + last.descent;
}

bool Fits(const ShapedText& shaped, const LayoutParams& params, int size) {
    Work& work = ThreadWork();
    const double unit = BreakAll(shaped, params, size, work);
    StackLines(shaped, size, params.lineSpacing, work);
    if (BlockHeight(work, work.lines.size()) > params.height + kFitSlack) return false;
    for (const Line& line : work.lines)
        if (line.width * unit > params.width + kFitSlack) return false;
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

ShapedText ShapeText(const Font& font, StyledText styled, FontStyle labelStyle) {
    ShapedText shaped;
    shaped.labelStyle = labelStyle;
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
        EmboldenAdvances(font, shaped.styled, shaped.labelStyle, begin, paragraph.glyphs, paragraph.advance);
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

    Work& work = ThreadWork();
    const double unit = BreakAll(shaped, params, size, work);  // canvas units per unit of line widths
    StackLines(shaped, size, params.lineSpacing, work);
    const std::vector<Line>& lines = work.lines;
    result.lines = static_cast<int>(lines.size());
    std::size_t shown = lines.size();
    if (params.vertical == VerticalWrapMode::Truncate) {
        while (shown > 0 && BlockHeight(work, shown) > params.height + kFitSlack)
            --shown;
    }
    result.shownLines = static_cast<int>(shown);

    const double block = BlockHeight(work, shown);
    double top = params.height;
    const int anchor = static_cast<int>(params.alignment);
    if (anchor / 3 == 1) top = (params.height + block) / 2;
    if (anchor / 3 == 2) top = block;

    // The label's own size and style; a glyph in a styled run replaces them with its run's.
    const int pixelSize = std::clamp(size, 1, GlyphAtlas::MAX_PIXEL_SIZE);
    const float labelScale = static_cast<float>(static_cast<double>(size) / font.unitsPerEm());
    const float labelK = static_cast<float>(static_cast<double>(size) / pixelSize);
    const std::uint8_t labelBits = StyleBits(shaped.labelStyle, {});
    const bool styled = !shaped.styled.styleOf.empty();
    const std::u32string& chars = shaped.styled.chars;
    const bool tagged = !shaped.styled.colors.empty();  // untagged text keeps no colorOf
    result.quads.reserve(chars.size());
    if (tagged) result.colorOf.reserve(chars.size());
    std::vector<float>& pens = work.pens;
    for (std::size_t li = 0; li < shown; ++li) {
        const Line& line = lines[li];
        const LineStack& stack = work.stack[li];
        const double width = line.width * unit;
        const float baseline = static_cast<float>(top - stack.baseline);
        float pen = 0;
        if (anchor % 3 == 1) pen = static_cast<float>((params.width - width) / 2);
        if (anchor % 3 == 2) pen = static_cast<float>(params.width - width);
        result.shown.push_back({line.begin, line.end, static_cast<float>(width), pen, baseline,
                                static_cast<float>(stack.ascent), static_cast<float>(stack.descent)});
        const auto& glyphs = shaped.paragraphs[line.paragraph].glyphs;
        // Glyphs run in cluster order (left to right): the line's glyphs are one stretch.
        const auto first =
            std::lower_bound(glyphs.begin(), glyphs.end(), line.begin,
                             [](const ShapedGlyph& g, std::size_t at) { return g.cluster < at; });
        auto last = first;
        while (last != glyphs.end() && last->cluster < line.end)
            ++last;
        const std::size_t count = static_cast<std::size_t>(last - first);
        // Compiled twice: text without style tags keeps one size and style for every glyph.
        auto place = [&](auto styledRun) {
            constexpr bool kStyled = decltype(styledRun)::value;
            // The pen positions first, in a loop of their own: each depends on the one before,
            // and in the loop below (with its calls into the atlas) the running sum would live
            // in memory.
            pens.resize(count);
            float* const at = pens.data();
            for (std::size_t i = 0; i < count; ++i) {
                const ShapedGlyph& g = first[static_cast<std::ptrdiff_t>(i)];
                float scale = labelScale;
                if constexpr (kStyled) {
                    const int runSize = shaped.styled.StyleAt(g.cluster).size;
                    if (runSize > 0)
                        scale = static_cast<float>(static_cast<double>(runSize) / font.unitsPerEm());
                }
                at[i] = pen;
                pen += static_cast<float>(g.advance) * scale;
            }
            // Plain text looks its glyphs up in one table; styled text by each glyph's style.
            GlyphAtlas::Known known;
            if constexpr (!kStyled) known = atlas.KnownGlyphs(font, pixelSize, labelBits);
            for (std::size_t i = 0; i < count; ++i) {
                const ShapedGlyph& g = first[static_cast<std::ptrdiff_t>(i)];
                const char32_t c = chars[g.cluster];
                float scale = labelScale, kf = labelK;
                int pixels = pixelSize;
                std::uint8_t bits = labelBits;
                if constexpr (kStyled) {
                    const RunStyle run = shaped.styled.StyleAt(g.cluster);
                    bits = StyleBits(shaped.labelStyle, run);
                    if (run.size > 0) {
                        pixels = std::clamp(run.size, 1, GlyphAtlas::MAX_PIXEL_SIZE);
                        scale = static_cast<float>(static_cast<double>(run.size) / font.unitsPerEm());
                        kf = static_cast<float>(static_cast<double>(run.size) / pixels);
                    }
                }
                const GlyphSlot* slot = nullptr;
                if (!IsBreakingSpace(c)) {
                    if constexpr (!kStyled) {
                        if (g.glyph != 0) slot = known.Find(g.glyph);
                    }
                    if (!slot) {
                        if (g.glyph == 0) {
                            ReportMissing(font, c);
                            slot = atlas.Box(pixels);
                        } else {
                            slot = atlas.Glyph(font, g.glyph, pixels, bits);
                        }
                        if constexpr (!kStyled)
                            known = atlas.KnownGlyphs(font, pixelSize, labelBits);  // slots may move
                    }
                }
                if (slot && slot->width > 0) {
                    const float x0 =
                        at[i] + static_cast<float>(g.xOffset) * scale + static_cast<float>(slot->left) * kf;
                    const float y1 =
                        baseline + static_cast<float>(g.yOffset) * scale + static_cast<float>(slot->top) * kf;
                    // Built whole: member stores of its colour bytes would make the compiler
                    // reload every value above for each glyph.
                    result.quads.push_back({x0, y1 - static_cast<float>(slot->height) * kf,
                                            x0 + static_cast<float>(slot->width) * kf, y1, slot->u0, slot->v0,
                                            slot->u1, slot->v1, 255, 255, 255, 255, slot->page});
                    if (tagged) result.colorOf.push_back(shaped.styled.colorOf[g.cluster]);
                }
            }
        };
        if (styled) {
            place(std::true_type{});
        } else {
            place(std::false_type{});
        }
    }
}

}  // namespace Engine::TextRender
