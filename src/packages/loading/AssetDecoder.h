#pragma once
// AssetDecoder: bytes of a location -> an asset object. Safe on any thread (decoding of
// textures and audio runs on the loader thread for asynchronous loads). Bad bytes give an
// error text, never a crash.
#include <memory>
#include <string>
#include <string_view>

#include "engine/Asset.h"
#include "engine/Json.h"
#include "engine/Math.h"
#include "packages/Result.h"
#include "packages/loading/AssetType.h"
#include "packages/loading/Assets.h"

namespace Packages::AssetDecoder {

// A sprite comes back without its texture; the loader links SpriteTextureLocation() to it.
Result<std::shared_ptr<Engine::Asset>> Decode(AssetType type, const std::string& location, std::string bytes);
// The texture location a sprite's bytes name (sprites only).
Result<std::string> SpriteTextureLocation(std::string_view bytes);
// The optional "border": [left, bottom, right, top] of a sprite's JSON (pixels, finite, not
// negative, together within w and h); an error text when it is malformed, else empty.
std::string ReadSpriteBorder(const Engine::Json& sprite, Engine::Vector4& border);

}  // namespace Packages::AssetDecoder
