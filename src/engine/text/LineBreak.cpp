#include "engine/text/LineBreak.h"

#include <bitset>
#include <string_view>

namespace Engine::TextRender {
namespace {
constexpr std::u32string_view kClosing =
    U"!%),.:;?]}¢°·»’”†‡›℃∶、。〃々〉》」』】〕〗〙〛〞〟ゝゞヽヾ・ーァィゥェォッャュョヮヵヶ"
    U"ぁぃぅぇぉっゃゅょゎ！＂％＇），．：；？］｝～｠｡｣､･…‥";
constexpr std::u32string_view kOpening = U"([{£¥«‘“‹〈《「『【〔〖〘〚〝（［｛｟｢＄￥＃";

// Every mark lies in the Basic Multilingual Plane: one bit per code point there answers in one
// look-up (the layout asks for each pair of characters that are not both ideographs).
using MarkSet = std::bitset<0x10000>;
MarkSet Marks(std::u32string_view marks) {
    MarkSet set;
    for (char32_t c : marks)
        set.set(c);
    return set;
}

bool In(const MarkSet& marks, char32_t c) {
    return c < 0x10000 && marks[c];
}
}  // namespace

bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) ||  // radicals, CJK punctuation, kana, ideographs
           (c >= 0xAC00 && c <= 0xD7AF) ||  // Hangul syllables
           (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
           (c >= 0xFE30 && c <= 0xFE4F) ||  // CJK compatibility forms
           (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width forms
           (c >= 0x20000 && c <= 0x3FFFF);  // supplementary ideographs
}

bool IsClosingPunctuation(char32_t c) {
    static const MarkSet closing = Marks(kClosing);
    return In(closing, c);
}

bool IsOpeningPunctuation(char32_t c) {
    static const MarkSet opening = Marks(kOpening);
    return In(opening, c);
}

bool CanBreakBetween(char32_t before, char32_t after) {
    if (IsBreakingSpace(after)) return false;  // spaces stay at the end of the line they follow
    if (IsClosingPunctuation(after) || IsOpeningPunctuation(before)) return false;
    if (IsBreakingSpace(before)) return true;
    return IsCjk(before) || IsCjk(after);
}

}  // namespace Engine::TextRender
