#pragma once
// UTF-8 to code points for the text engine. A malformed or truncated sequence, an overlong
// form, a surrogate or a value past U+10FFFF becomes one U+FFFD per bad byte, so bad text
// still lays out (the replacement character draws as a box when the font lacks it).
#include <string>
#include <string_view>

namespace Engine::TextRender {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

std::u32string DecodeUtf8(std::string_view utf8);
// The same into out (its capacity is reused).
void DecodeUtf8(std::string_view utf8, std::u32string& out);

}  // namespace Engine::TextRender
