#include "engine/text/LineBreak.h"

#include <string_view>

namespace Engine::TextRender {
namespace {
constexpr std::u32string_view kClosing =
    U"!%),.:;?]}¢°·»’”†‡›℃∶、。〃々〉》」』】〕〗〙〛〞〟ゝゞヽヾ・ーァィゥェォッャュョヮヵヶ"
    U"ぁぃぅぇぉっゃゅょゎ！＂％＇），．：；？］｝～｠｡｣､･…‥";
constexpr std::u32string_view kOpening = U"([{£¥«‘“‹〈《「『【〔〖〘〚〝（［｛｟｢＄￥＃";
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
    return kClosing.find(c) != std::u32string_view::npos;
}

bool IsOpeningPunctuation(char32_t c) {
    return kOpening.find(c) != std::u32string_view::npos;
}

bool IsBreakingSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000 || (c >= 0x2000 && c <= 0x200B && c != 0x2007);
}

bool CanBreakBetween(char32_t before, char32_t after) {
    if (IsBreakingSpace(after)) return false;  // spaces stay at the end of the line they follow
    if (IsClosingPunctuation(after) || IsOpeningPunctuation(before)) return false;
    if (IsBreakingSpace(before)) return true;
    return IsCjk(before) || IsCjk(after);
}

}  // namespace Engine::TextRender
