#include "engine/text/LineBreak.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace Engine::TextRender {
namespace {
constexpr std::u32string_view kClosing =
    U"!%),.:;?]}¢°·»’”†‡›℃∶、。〃々〉》」』】〕〗〙〛〞〟ゝゞヽヾ・ーァィゥェォッャュョヮヵヶ"
    U"ぁぃぅぇぉっゃゅょゎ！＂％＇），．：；？］｝～｠｡｣､･…‥";
constexpr std::u32string_view kOpening = U"([{£¥«‘“‹〈《「『【〔〖〘〚〝（［｛｟｢＄￥＃";

std::vector<char32_t> Sorted(std::u32string_view marks) {
    std::vector<char32_t> sorted(marks.begin(), marks.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Ideographs and Hangul syllables are never punctuation: most characters of Chinese text
// answer here without a search.
bool PlainLetter(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
           (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

bool In(const std::vector<char32_t>& sorted, char32_t c) {
    return !PlainLetter(c) && std::binary_search(sorted.begin(), sorted.end(), c);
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
    static const std::vector<char32_t> closing = Sorted(kClosing);
    return In(closing, c);
}

bool IsOpeningPunctuation(char32_t c) {
    static const std::vector<char32_t> opening = Sorted(kOpening);
    return In(opening, c);
}

bool CanBreakBetween(char32_t before, char32_t after) {
    if (IsBreakingSpace(after)) return false;  // spaces stay at the end of the line they follow
    if (IsClosingPunctuation(after) || IsOpeningPunctuation(before)) return false;
    if (IsBreakingSpace(before)) return true;
    return IsCjk(before) || IsCjk(after);
}

}  // namespace Engine::TextRender
