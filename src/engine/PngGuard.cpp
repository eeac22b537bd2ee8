/*
 * Walks the chunks of a PNG and inflates its image data into a throwaway buffer, counting the
 * bytes against a limit worked out from the header. The header chunk must come first because it
 * sets that limit; one zlib stream then runs on across all the image data chunks. Failures inside
 * the walk clear a flag instead of returning, so the zlib state is released at a single exit.
 */
#include "engine/PngGuard.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace Engine {
namespace {

// PNG stores its integers with the highest byte first. Each byte is widened before the shift, so
// the top one does not land in a sign bit. The caller must have four bytes available.
std::uint32_t ReadBigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Returns false so that a caller can store the reason and the verdict in one expression; a null
// error pointer is allowed.
bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

}  // namespace

bool CheckPngBeforeDecoding(std::span<const std::uint8_t> bytes, std::string* error) {
    static constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), SIGNATURE, 8) != 0) return true;
    size_t at = 8;
    std::uint64_t limit = 0;
    bool header = false;
    // Zeroed allocator fields tell zlib to use its default allocation functions.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return Fail(error, "cannot check the image data (zlib)");
    std::array<std::uint8_t, 16384> scratch{};
    std::uint64_t inflated = 0;
    bool ended = false;
    bool ok = true;
    // A chunk starts with four bytes of length and four of type, so at least eight must remain.
    // This also keeps the subtraction in the length check below from wrapping.
    while (ok && at + 8 <= bytes.size()) {
        const std::uint32_t length = ReadBigEndian(bytes.data() + at);
        const char* type = reinterpret_cast<const char*>(bytes.data() + at + 4);
        if (length > bytes.size() - at - 8) {
            ok = Fail(error, "a PNG chunk runs past the end of the file");
            break;
        }
        const std::uint8_t* data = bytes.data() + at + 8;
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            const std::uint64_t width = ReadBigEndian(data), height = ReadBigEndian(data + 4);
            const int depth = data[8], colour = data[9], interlace = data[12];
            const int channels = colour == 0   ? 1
                                 : colour == 2 ? 3
                                 : colour == 3 ? 1
                                 : colour == 4 ? 2
                                 : colour == 6 ? 4
                                               : 0;
            if (channels == 0 || depth < 1 || depth > 16) {
                ok = Fail(error, "the PNG header names an unknown pixel format");
                break;
            }
            // Bits per row rounded up to whole bytes, plus one filter byte per row in the limit.
            // For 100 x 50 with four 8-bit channels, rowBytes is 400 and the limit 50 * 401 =
            // 20050; the margin below adds 2506 + 4096, giving 26652.
            const std::uint64_t rowBytes = (width * static_cast<std::uint64_t>(channels * depth) + 7) / 8;
            limit = height * (rowBytes + 1);
            if (interlace) limit += 7 * (height + 8) + 7 * (rowBytes + 8);  // the passes' own filter bytes
            limit += limit / 8 + 4096;
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!header) {
                ok = Fail(error, "PNG image data comes before its header");
                break;
            }
            zs.next_in = const_cast<Bytef*>(data);
            zs.avail_in = length;
            // The scratch buffer is reused for each round, since only the byte count matters.
            // Input left after the end of the stream is ignored.
            while (zs.avail_in > 0 && !ended) {
                zs.next_out = scratch.data();
                zs.avail_out = static_cast<uInt>(scratch.size());
                const int result = inflate(&zs, Z_NO_FLUSH);
                inflated += scratch.size() - zs.avail_out;
                // Checked after each round, so inflating stops at most one scratch buffer past the
                // limit.
                if (inflated > limit) {
                    ok = Fail(error, "the PNG's compressed data expands past its size (refused)");
                    break;
                }
                if (result == Z_STREAM_END)
                    ended = true;
                else if (result != Z_OK) {
                    ok = Fail(error, "the PNG's image data is not a valid zlib stream");
                    break;
                }
            }
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        // Length, type and checksum take 12 bytes around the data. The checksum is stepped over,
        // not verified.
        at += 12 + static_cast<size_t>(length);
    }
    inflateEnd(&zs);
    return ok;
}

}  // namespace Engine
