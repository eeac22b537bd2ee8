/*
 * Keeps an image as a bottom-up array of Color32, whatever its format, and converts it to and from
 * encoded image bytes. Writes through SetPixel, which ReadPixels also uses, pass through Quantize,
 * so a stored pixel already shows the loss of the texture's format. Decode and EncodeToPNG both
 * reverse the row order, because image files start at the top row. Changing pixels here leaves the
 * revision alone; Apply must follow before the renderer picks them up.
 */
#include "engine/Texture2D.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <string>

#include "engine/PngGuard.h"
#include "engine/Screen.h"

namespace Engine {

// Negative sizes become 0 and give an empty texture. The pixel count uses the clamped members, so
// they must stay declared before m_pixels.
Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : m_width(std::max(0, width)),
      m_height(std::max(0, height)),
      m_format(format),
      m_mipChain(mipChain),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height)) {}

Color32 Texture2D::Quantize(Color32 c) const {
    switch (m_format) {
        case TextureFormat::RGB565: {
            // Rounds to the nearest of the channel's levels, then widens back to 0..255. With 5
            // bits, 100 becomes level 12 (3227 / 255), which reads back as 99 (3075 / 31).
            auto scale = [](int v, int bits) {
                const int max = (1 << bits) - 1;
                const int q = (v * max + 127) / 255;
                return static_cast<std::uint8_t>((q * 255 + max / 2) / max);
            };
            return {scale(c.r, 5), scale(c.g, 6), scale(c.b, 5), 255};
        }
        case TextureFormat::RGB24:
            return {c.r, c.g, c.b, 255};
        // Only alpha is kept; the colour reads back as white.
        case TextureFormat::Alpha8:
            return {255, 255, 255, c.a};
        default:
            return c;
    }
}

Color32 Texture2D::GetPixel(int x, int y) const {
    // An empty texture has no edge pixel to clamp to, and std::clamp needs its upper bound not to
    // be below 0.
    if (m_width == 0 || m_height == 0) return {};
    x = std::clamp(x, 0, m_width - 1);
    y = std::clamp(y, 0, m_height - 1);
    return m_pixels[static_cast<size_t>(y) * m_width + x];
}

void Texture2D::SetPixel(int x, int y, Color32 color) {
    // Writes outside are dropped, not clamped as reads are; ReadPixels relies on this to clip at
    // the destination.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    m_pixels[static_cast<size_t>(y) * m_width + x] = Quantize(color);
}

void Texture2D::ReadPixels(Rect source, int destX, int destY) {
    const auto& frame = Screen::FrameBuffer();
    const int screenW = Screen::width(), screenH = Screen::height();
    for (int y = 0; y < static_cast<int>(source.height); ++y) {
        for (int x = 0; x < static_cast<int>(source.width); ++x) {
            const int sx = static_cast<int>(source.x) + x, sy = static_cast<int>(source.y) + y;
            // Source pixels off the screen are skipped, so their destination pixels keep their old
            // values.
            if (sx < 0 || sy < 0 || sx >= screenW || sy >= screenH) continue;
            SetPixel(destX + x, destY + y, frame[static_cast<size_t>(sy) * screenW + sx]);
        }
    }
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
    if (m_width == 0 || m_height == 0) return {};
    std::vector<std::uint8_t> flipped(static_cast<size_t>(m_width) * m_height * 4);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            // With a height of 3, output row 0 takes stored row 2.
            const Color32 c = m_pixels[static_cast<size_t>(m_height - 1 - y) * m_width + x];
            std::uint8_t* p = &flipped[(static_cast<size_t>(y) * m_width + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    std::vector<std::uint8_t> png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(context);
            // Appends, so the result is right however many chunks the writer delivers; if it
            // delivers none, the result stays empty.
            out->insert(out->end(), static_cast<std::uint8_t*>(data),
                        static_cast<std::uint8_t*>(data) + size);
        },
        &png, m_width, m_height, 4, flipped.data(), m_width * 4);
    return png;
}

std::shared_ptr<Texture2D> Texture2D::Decode(std::span<const std::uint8_t> bytes, std::string* error) {
    int w = 0, h = 0, channels = 0;
    // stb takes the length as an int, so a larger size must not reach the casts below.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) {
        if (error) *error = "no image data";
        return nullptr;
    }
    if (!CheckPngBeforeDecoding(bytes, error)) return nullptr;
    // Reads only the header, so an oversized image is refused before its pixels are allocated. If
    // the header can't be read, the load below reports the reason.
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels) &&
        (w > MAX_DECODED_SIDE || h > MAX_DECODED_SIDE)) {
        if (error)
            *error = "the image is " + std::to_string(w) + "x" + std::to_string(h) + ", larger than " +
                     std::to_string(MAX_DECODED_SIDE) + " pixels a side";
        return nullptr;
    }
    // The final 4 asks for RGBA output; channels still receives the file's own count.
    stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!data || w <= 0 || h <= 0 || w > MAX_DECODED_SIDE || h > MAX_DECODED_SIDE) {
        // stb may leave its reason empty; a failure still says what happened.
        const char* reason = stbi_failure_reason();
        if (error)
            *error = data ? "the image size is out of range"
                          : (reason && *reason ? std::string("cannot decode the image: ") + reason
                                               : "cannot decode the image");
        if (data) stbi_image_free(data);
        return nullptr;
    }
    auto texture = std::make_shared<Texture2D>(w, h, TextureFormat::RGBA32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Writing m_pixels directly skips Quantize, which would change nothing for RGBA32.
            const stbi_uc* p = data + (static_cast<size_t>(h - 1 - y) * w + x) * 4;
            texture->m_pixels[static_cast<size_t>(y) * w + x] = {p[0], p[1], p[2], p[3]};
        }
    stbi_image_free(data);
    return texture;
}

}  // namespace Engine
