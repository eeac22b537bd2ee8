#pragma once
// Texture2D: pixels in memory (RGBA, bottom row first), with PNG encode and decode.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/Asset.h"
#include "engine/Math.h"

namespace Engine {

enum class TextureFormat { RGBA32 = 4, RGB24 = 3, RGB565 = 7, Alpha8 = 1 };

class Texture2D final : public Asset {
public:
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = false);
    int width() const { return m_width; }
    int height() const { return m_height; }
    TextureFormat format() const { return m_format; }
    bool mipChain() const { return m_mipChain; }

    Color32 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color32 color);
    const std::vector<Color32>& pixels() const { return m_pixels; }
    // Copies a rectangle of the screen's frame buffer to (destX, destY).
    void ReadPixels(Rect source, int destX, int destY);
    // Marks the pixels changed: the renderer uploads them again before it next draws them.
    void Apply() { ++m_revision; }
    std::uint64_t revision() const { return m_revision; }
    // PNG bytes (top row first, as image files store it); empty on failure.
    std::vector<std::uint8_t> EncodeToPNG() const;
    // Largest width or height Decode accepts (a broken or hostile header asks for more).
    static constexpr int MAX_DECODED_SIDE = 8192;
    // Decodes PNG (or another stb-supported format); null with a reason on failure, including
    // images wider or taller than MAX_DECODED_SIDE.
    static std::shared_ptr<Texture2D> Decode(std::span<const std::uint8_t> bytes,
                                             std::string* error = nullptr);

private:
    Color32 Quantize(Color32 c) const;
    int m_width, m_height;
    TextureFormat m_format;
    bool m_mipChain;
    std::vector<Color32> m_pixels;
    std::uint64_t m_revision = 0;
};

}  // namespace Engine
