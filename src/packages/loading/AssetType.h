#pragma once
// The kinds of content a package carries, and how a source file's extension maps to them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Packages {

enum class AssetType : uint8_t {
    Text = 1,          // text assets and raw bytes (.txt .json .bytes .csv .lua .xml ...)
    Prefab = 2,        // JSON object document (.prefab)
    Scene = 3,         // JSON scene document (.scene); its location keeps the extension
    AudioClip = 4,     // .wav or .ogg
    Texture = 5,       // .png
    Sprite = 6,        // one sprite of an atlas (made by the packer from an .atlas file)
    Font = 7,          // .ttf .otf
    SkeletonData = 8,  // .skeleton (JSON)
};

std::string_view AssetTypeName(AssetType type);
std::optional<AssetType> AssetTypeFromName(std::string_view name);
// Type of a source file by its extension (lower case, dot included). Unknown extensions are
// text assets holding bytes. ".atlas" is not an asset type: the packer expands it into sprites.
AssetType AssetTypeForExtension(std::string_view extension);
inline constexpr std::string_view kSceneExtension = ".scene";

}  // namespace Packages
