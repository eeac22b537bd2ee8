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
bool IsBreakingSpace(char32_t c);
// True when a line may end between before and after.
bool CanBreakBetween(char32_t before, char32_t after);

}  // namespace Engine::TextRender
