#pragma once
// SpriteSource: where the renderer finds the pixels that UI components name by location
// (Image::sprite, RawImage::texture). The engine's default looks in the built-in resources
// (a PNG of that name, the whole image as the sprite); the content layer installs a source that
// asks the asset manager first (atlases and their sprites) and falls back to the default.
//
// A SpriteFrame with a texture draws; one with `failed` set draws the placeholder checker
// (the image could not be loaded or decoded: logged once by whoever failed); one with neither
// (empty location) draws the plain colour. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Math.h"

namespace Engine {
class Texture2D;
}

namespace Engine::Render {

struct SpriteFrame {
    std::shared_ptr<const Texture2D> texture;
    Rect rect;       // pixels in the texture, origin lower left
    Vector4 border;  // nine-patch border in pixels: left (x), bottom (y), right (z), top (w)
    bool failed = false;
};

using SpriteResolver = std::function<SpriteFrame(const std::string& location)>;

void SetSpriteSource(SpriteResolver resolver);  // empty: the built-in default
// Changes with every SetSpriteSource (the renderer drops the frames it looked up before).
std::uint64_t SpriteSourceGeneration();
// The frame of a location through the installed source.
SpriteFrame ResolveSprite(const std::string& location);
// The built-in default: a PNG among the built-in resources; failed (and logged once per
// location) when the file exists but does not decode, nothing when there is no such file.
SpriteFrame BuiltinSprite(const std::string& location);

}  // namespace Engine::Render
