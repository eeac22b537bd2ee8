/*
 * Builds an engine asset from the raw bytes of a location, choosing the decoder by asset type.
 * Decode makes the object in one switch branch and then names it after the last segment of its
 * location; failures come back as text that starts with the location. Sprites take a second step:
 * Decode reads the rectangle and border but leaves the texture unset, and SpriteTextureLocation
 * gives the caller the location to link.
 */
#include "packages/loading/AssetDecoder.h"

#include <cmath>

#include "engine/JsonParse.h"
#include "engine/Prefab.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"
#include "engine/audio/AudioClip.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/text/FontLibrary.h"

namespace Packages::AssetDecoder {
namespace {
using Json = Engine::Json;

// "UI/Icons/ok" gives "ok"; a location without a slash is returned whole.
std::string BaseName(const std::string& location) {
    size_t slash = location.rfind('/');
    return slash == std::string::npos ? location : location.substr(slash + 1);
}
}  // namespace

// Returns an empty string on success, also when there is no border. The output is zeroed first and
// set only at the end, so a failed call leaves a zero border and not a half-read one.
std::string ReadSpriteBorder(const Engine::Json& sprite, Engine::Vector4& border) {
    border = {};
    if (!sprite.contains("border")) return {};
    const Json& b = sprite["border"];
    if (!b.is_array() || b.size() != 4) return "sprite border must be [left, bottom, right, top]";
    float v[4];
    for (size_t i = 0; i < 4; ++i) {
        if (!b[i].is_number()) return "sprite border must hold numbers";
        v[i] = b[i].get<float>();
        // The finite test runs after narrowing to float, so it also catches a JSON number too
        // large for a float.
        if (!std::isfinite(v[i]) || v[i] < 0) return "sprite border values must be finite and not negative";
    }
    // A missing w or h counts as 0, which leaves room only for a zero border. Decode has already
    // checked that both are numbers before it calls this.
    const float w = sprite.value("w", 0.0f), h = sprite.value("h", 0.0f);
    // Opposite edges may meet but not overlap: with w 100, left 60 and right 40 pass, while left
    // 60 and right 50 make 110 and fail.
    if (v[0] + v[2] > w || v[1] + v[3] > h) return "sprite border is larger than the sprite";
    border = {v[0], v[1], v[2], v[3]};
    return {};
}

// Parses the sprite's JSON on its own, apart from Decode. The tests run left to right, so
// "texture" is looked up only once the document is known to be an object.
Result<std::string> SpriteTextureLocation(std::string_view bytes) {
    std::string error;
    Json j = Engine::TryParseJson(bytes, error);
    if (j.is_discarded() || !j.is_object() || !j.contains("texture") || !j["texture"].is_string()) {
        return Result<std::string>::Fail("sprite data names no texture");
    }
    return j["texture"].get<std::string>();
}

Result<std::shared_ptr<Engine::Asset>> Decode(AssetType type, const std::string& location,
                                              std::string bytes) {
    using R = Result<std::shared_ptr<Engine::Asset>>;
    std::shared_ptr<Engine::Asset> asset;
    std::string jsonError;
    // On failure jsonError already holds the full message with the location, so the branches
    // return it unchanged.
    auto parseJson = [&](const char* what) -> std::optional<Json> {
        Json j = Engine::TryParseJson(bytes, jsonError);
        if (j.is_discarded()) {
            jsonError = location + ": " + what + " is not valid JSON (" + jsonError + ")";
            return std::nullopt;
        }
        return j;
    };
    switch (type) {
        case AssetType::Text: {
            auto text = std::make_shared<Engine::TextAsset>();
            // Moving is fine here because no other branch runs and nothing after the switch reads
            // the bytes.
            text->bytes = std::move(bytes);
            asset = text;
            break;
        }
        case AssetType::Prefab: {
            auto j = parseJson("prefab");
            if (!j) return R::Fail(jsonError);
            std::string error;
            auto prefab = Engine::Prefab::FromDocument(BaseName(location), std::move(*j), &error);
            if (!prefab) return R::Fail(location + ": " + error);
            asset = prefab;
            break;
        }
        case AssetType::Scene:
        case AssetType::SkeletonData: {
            auto j = parseJson("document");
            if (!j) return R::Fail(jsonError);
            if (!j->is_object()) return R::Fail(location + ": document is not a JSON object");
            if (type == AssetType::Scene) {
                auto scene = std::make_shared<SceneAsset>();
                scene->document = std::move(*j);
                asset = scene;
            } else {
                std::string error;
                // The skeleton is read from *j before the document is moved into the asset below;
                // the other way round, FromJson would see a moved-from value.
                auto data = Engine::SkeletonData::FromJson(BaseName(location), *j, &error);
                if (!data) return R::Fail(location + ": " + error);
                auto skeleton = std::make_shared<SkeletonDataAsset>();
                skeleton->document = std::move(*j);
                skeleton->data = std::move(data);
                asset = skeleton;
            }
            break;
        }
        case AssetType::AudioClip: {
            std::string error;
            auto clip = Engine::AudioClip::Decode(bytes, BaseName(location), &error);
            if (!clip) return R::Fail(location + ": " + error);
            asset = clip;
            break;
        }
        case AssetType::Texture: {
            std::string error;
            auto texture = Engine::Texture2D::Decode(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), &error);
            if (!texture) return R::Fail(location + ": " + error);
            asset = texture;
            break;
        }
        case AssetType::Sprite: {
            auto j = parseJson("sprite");
            if (!j) return R::Fail(jsonError);
            if (!j->is_object()) return R::Fail(location + ": sprite data is not a JSON object");
            auto sprite = std::make_shared<SpriteAsset>();
            // All four keys must be numbers before the get<float>() calls below, which would throw
            // on another type. The border check relies on w and h as well.
            for (const char* key : {"x", "y", "w", "h"}) {
                if (!j->contains(key) || !(*j)[key].is_number())
                    return R::Fail(location + ": sprite needs x, y, w, h");
            }
            sprite->rect = {(*j)["x"].get<float>(), (*j)["y"].get<float>(), (*j)["w"].get<float>(),
                            (*j)["h"].get<float>()};
            if (std::string why = ReadSpriteBorder(*j, sprite->border); !why.empty())
                return R::Fail(location + ": " + why);
            asset = sprite;
            break;
        }
        case AssetType::Font: {
            auto font = std::make_shared<FontAsset>();
            font->bytes.assign(bytes.begin(), bytes.end());
            // Labels name fonts by asset name; the text engine reads (and validates) the bytes
            // when a label first uses it.
            Engine::TextRender::FontLibrary::Register(BaseName(location), font->bytes);
            asset = font;
            break;
        }
    }
    // Each listed type either sets the asset or returns earlier, so this is reached with null only
    // for a value outside the enum.
    if (!asset) return R::Fail(location + ": unknown asset type");
    asset->name = BaseName(location);
    return asset;
}

}  // namespace Packages::AssetDecoder
