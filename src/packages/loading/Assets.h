#pragma once
// Asset types the package system produces beside the engine's own (Engine::TextAsset,
// Engine::Prefab, Engine::Texture2D, Engine::AudioClip): sprites of an atlas, fonts, skeleton data
// and scene documents. All are immutable after loading and shared between handles.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Asset.h"
#include "engine/Json.h"
#include "engine/Math.h"
#include "engine/Texture2D.h"
#include "engine/audio/AudioClip.h"
#include "engine/skeleton/SkeletonData.h"

namespace Packages {

// Audio clips are the engine's own (decoded by Engine::AudioDecoder); the older name stays
// for callers that load them by this type.
using AudioClipAsset = Engine::AudioClip;

// One rectangle of an atlas texture (pixels, origin bottom-left as the texture stores them).
class SpriteAsset final : public Engine::Asset {
public:
    std::shared_ptr<Engine::Texture2D> texture;
    Engine::Rect rect;       // pixels, as the atlas gives it: x, y from the image's top-left corner
    Engine::Vector4 border;  // nine-patch border in pixels: left, bottom, right, top (0: none)
};

class FontAsset final : public Engine::Asset {
public:
    std::vector<std::uint8_t> bytes;  // TrueType/OpenType file
};

// A skeleton document, validated and read (Engine::SkeletonData) when it was loaded.
class SkeletonDataAsset final : public Engine::Asset {
public:
    Engine::Json document;
    std::shared_ptr<const Engine::SkeletonData> data;
};

class SceneAsset final : public Engine::Asset {
public:
    Engine::Json document;
};

}  // namespace Packages
