#pragma once
// PngGuard: checks a PNG before it is decoded, so that a small file cannot make the decoder
// allocate without bound. It reads the header's size and pixel format and inflates the image
// data (the IDAT chunks, with zlib, into a small scratch buffer that is thrown away) only as
// far as the header allows: the rows, their filter bytes and a margin. A stream that expands
// past that (a decompression bomb), a truncated or malformed chunk, or image data that is not a
// valid zlib stream is refused with the reason. Other formats pass unchecked. Any thread.
#include <cstdint>
#include <span>
#include <string>

namespace Engine {

// True when the bytes are not a PNG, or are a PNG whose data fits its header.
bool CheckPngBeforeDecoding(std::span<const std::uint8_t> bytes, std::string* error);

}  // namespace Engine
