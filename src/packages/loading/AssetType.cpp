/*
 * Maps asset types to names and back through one table, and file extensions to types through a
 * chain of comparisons.
 */
#include "packages/loading/AssetType.h"

#include <array>
#include <utility>

namespace Packages {
namespace {
// A new type needs a row here and a larger array size; without it, its name reads "Unknown" and
// the reverse lookup finds nothing.
constexpr std::array<std::pair<AssetType, std::string_view>, 8> kNames{{
    {AssetType::Text, "Text"},
    {AssetType::Prefab, "Prefab"},
    {AssetType::Scene, "Scene"},
    {AssetType::AudioClip, "AudioClip"},
    {AssetType::Texture, "Texture"},
    {AssetType::Sprite, "Sprite"},
    {AssetType::Font, "Font"},
    {AssetType::SkeletonData, "SkeletonData"},
}};
}  // namespace

std::string_view AssetTypeName(AssetType type) {
    for (const auto& [t, name] : kNames) {
        if (t == type) return name;
    }
    return "Unknown";
}

// The match is exact, including case: "text" gives nullopt, not Text.
std::optional<AssetType> AssetTypeFromName(std::string_view name) {
    for (const auto& [t, n] : kNames) {
        if (n == name) return t;
    }
    return std::nullopt;
}

// Comparison is case-sensitive, so ".PNG" falls through to Text. Sprite is not returned here.
AssetType AssetTypeForExtension(std::string_view ext) {
    if (ext == ".prefab") return AssetType::Prefab;
    if (ext == kSceneExtension) return AssetType::Scene;
    if (ext == ".wav" || ext == ".ogg") return AssetType::AudioClip;
    if (ext == ".png") return AssetType::Texture;
    if (ext == ".ttf" || ext == ".otf") return AssetType::Font;
    if (ext == ".skeleton") return AssetType::SkeletonData;
    return AssetType::Text;
}

}  // namespace Packages
