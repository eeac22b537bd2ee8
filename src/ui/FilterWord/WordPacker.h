#pragma once
// WordPacker: the first pass of the word filter. It copies the word units of a UTF-16 text
// (digits, ASCII letters, U+2E80..U+9FFF) into one array, with the position of each in the
// text, so that matching never meets a symbol. Buffers are the caller's and must hold
// length + PACK_SLACK entries (whole vectors are stored past the last word unit).
#include <cstddef>
#include <cstdint>

namespace FilterWord {

inline constexpr std::size_t PACK_SLACK = 64;

// Packs text[0, length); returns the number of word units written to units and positions.
std::size_t PackWordUnits(const char16_t* text, std::size_t length, char16_t* units,
                          std::uint32_t* positions);

}  // namespace FilterWord
