#pragma once
// Where a line may break, for Chinese and Latin text. Between two CJK characters (ideographs,
// kana, Hangul, CJK and full-width punctuation) a line may break anywhere, except before
// closing punctuation ("，。、；：？！）」』】》" and the like, ASCII ",.;:?!)]}" too) and after
// opening punctuation ("（「『【《“" ...), so that closing marks never start a line and opening
// marks never end one. Latin text breaks after spaces; a word longer than the line is split
// by the layout, not here.
namespace Engine::TextRender {

bool IsCjk(char32_t c);
bool IsClosingPunctuation(char32_t c);
bool IsOpeningPunctuation(char32_t c);
inline bool IsBreakingSpace(char32_t c) {
    if (c > 0x3000) return false;
    return c == U' ' || c == U'\t' || c == 0x3000 || (c >= 0x2000 && c <= 0x200B && c != 0x2007);
}
// True when a line may end between before and after.
bool CanBreakBetween(char32_t before, char32_t after);

// Between two ideographs a line may always break; most of Chinese text answers here.
inline bool BothIdeographs(char32_t before, char32_t after) {
    return before >= 0x3400 && before <= 0x9FFF && after >= 0x3400 && after <= 0x9FFF;
}

}  // namespace Engine::TextRender
