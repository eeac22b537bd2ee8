/*
 * Turns the raw bytes of a package file into an engine asset. Decode switches on the asset type,
 * runs the matching parser and gives the result its name; a parse failure comes back as an R::Fail
 * text that starts with the location. Audio goes through DecodeWav or DecodeOgg, which both
 * deliver interleaved float samples. A sprite's JSON is read in two separate steps:
 * SpriteTextureLocation gives the texture it names, Decode only its rectangle. The functions share
 * no state, so calls do not depend on each other.
 */
#include "packages/AssetDecoder.h"

#include <cstdlib>
#include <cstring>

#include "engine/Prefab.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"
#include "engine/skeleton/SkeletonData.h"

extern "C" {
int stb_vorbis_decode_memory(const unsigned char* mem, int len, int* channels, int* sample_rate,
                             short** output);
}

namespace Packages::AssetDecoder {
namespace {
using Json = Engine::Json;

// Reads n bytes as a little-endian number: the bytes 0x44 0xAC give 0xAC44 = 44100. The caller
// must have checked that at + n lies inside b. The cast to unsigned char keeps a byte of 0x80 or
// more from being sign-extended over the higher bits.
uint32_t Le(std::string_view b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

std::string BaseName(const std::string& location) {
    size_t slash = location.rfind('/');
    return slash == std::string::npos ? location : location.substr(slash + 1);
}
}  // namespace

// Walks the chunk list, remembers the format fields and a view of the data chunk, and converts
// only after the walk, so the two chunks may come in either order. Unknown chunks are skipped; if
// an id repeats, the last one wins.
Result<std::shared_ptr<AudioClipAsset>> DecodeWav(std::string_view b) {
    using R = Result<std::shared_ptr<AudioClipAsset>>;
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE")
        return R::Fail("not a RIFF/WAVE file");
    size_t pos = 12;
    int format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    std::string_view data;
    bool haveFmt = false, haveData = false;
    while (pos + 8 <= b.size()) {
        std::string_view id = b.substr(pos, 4);
        uint32_t size = Le(b, pos + 4, 4);
        pos += 8;
        // pos is at most b.size() here, so the subtraction cannot wrap; adding size to pos instead
        // would need its own overflow check.
        if (size > b.size() - pos)
            return R::Fail("WAV chunk " + std::string(id) + " runs past the end of the file");
        if (id == "fmt ") {
            if (size < 16) return R::Fail("WAV fmt chunk is too short");
            format = static_cast<int>(Le(b, pos, 2));
            channels = static_cast<int>(Le(b, pos + 2, 2));
            rate = Le(b, pos + 4, 4);
            bits = static_cast<int>(Le(b, pos + 14, 2));
            haveFmt = true;
        } else if (id == "data") {
            data = b.substr(pos, size);
            haveData = true;
        }
        // Chunks are padded to an even length, and the pad byte is not part of the size: a chunk
        // of 5 bytes moves pos by 6.
        pos += size + (size & 1);
    }
    if (!haveFmt || !haveData) return R::Fail("WAV file needs a fmt and a data chunk");
    if (channels < 1 || channels > 8 || rate < 1 || rate > 384000)
        return R::Fail("WAV channel count or rate is out of range");
    auto clip = std::make_shared<AudioClipAsset>();
    clip->channels = channels;
    clip->frequency = static_cast<int>(rate);
    if (format == 1 && bits == 16) {
        clip->samples.resize(data.size() / 2);
        for (size_t i = 0; i < clip->samples.size(); ++i) {
            // The cast to int16_t restores the sign, so 0x8000 becomes -32768 and then -1.0, while
            // 32767 ends just below 1.0.
            clip->samples[i] = static_cast<float>(static_cast<int16_t>(Le(data, i * 2, 2))) / 32768.0f;
        }
    } else if (format == 1 && bits == 8) {
        clip->samples.resize(data.size());
        for (size_t i = 0; i < data.size(); ++i) {
            // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1.0, 128 gives 0 and
            // 255 gives about 0.992.
            clip->samples[i] = (static_cast<float>(static_cast<unsigned char>(data[i])) - 128.0f) / 128.0f;
        }
    } else if (format == 3 && bits == 32) {
        clip->samples.resize(data.size() / 4);
        // Float samples are taken over bit for bit, without clamping. The copy length comes from
        // the sample count, so one to three stray bytes at the end are left out.
        std::memcpy(clip->samples.data(), data.data(), clip->samples.size() * 4);
    } else {
        return R::Fail("WAV encoding " + std::to_string(format) + "/" + std::to_string(bits) +
                       " bits is not supported");
    }
    // Cuts an incomplete last frame, so that every channel has the same number of samples: 7
    // samples in stereo become 6.
    clip->samples.resize(clip->samples.size() - clip->samples.size() % static_cast<size_t>(channels));
    return clip;
}

// Decodes the whole stream in one call. The size limit is there because stb_vorbis takes the
// length as an int.
Result<std::shared_ptr<AudioClipAsset>> DecodeOgg(std::string_view b) {
    using R = Result<std::shared_ptr<AudioClipAsset>>;
    if (b.size() < 4 || b.size() > INT32_MAX || b.substr(0, 4) != "OggS") return R::Fail("not an Ogg file");
    int channels = 0, rate = 0;
    short* output = nullptr;
    // The result counts frames, that is samples per channel, and is negative on failure. The
    // output buffer comes from malloc and belongs to this function, so each way out below frees
    // it.
    int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(b.data()),
                                          static_cast<int>(b.size()), &channels, &rate, &output);
    if (frames < 0 || channels < 1) {
        std::free(output);
        return R::Fail("cannot decode the Ogg Vorbis stream");
    }
    auto clip = std::make_shared<AudioClipAsset>();
    clip->channels = channels;
    clip->frequency = rate;
    clip->samples.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (size_t i = 0; i < clip->samples.size(); ++i)
        clip->samples[i] = static_cast<float>(output[i]) / 32768.0f;
    std::free(output);
    return clip;
}

Result<std::string> SpriteTextureLocation(std::string_view bytes) {
    // The last argument turns parse exceptions off; broken JSON gives a discarded value instead.
    // The contains test has to come before j["texture"], because operator[] on a non-const object
    // would insert a missing key.
    Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("texture") || !j["texture"].is_string()) {
        return Result<std::string>::Fail("sprite data names no texture");
    }
    return j["texture"].get<std::string>();
}

Result<std::shared_ptr<Engine::Asset>> Decode(AssetType type, const std::string& location,
                                              std::string bytes) {
    using R = Result<std::shared_ptr<Engine::Asset>>;
    std::shared_ptr<Engine::Asset> asset;
    // Gives nullopt for malformed JSON only. The root may still be an array or a number, which is
    // why the cases that need an object check is_object themselves.
    auto parseJson = [&](const char* what) -> std::optional<Json> {
        Json j = Json::parse(bytes, nullptr, false);
        if (j.is_discarded()) return std::nullopt;
        (void)what;
        return j;
    };
    switch (type) {
        case AssetType::Text: {
            auto text = std::make_shared<Engine::TextAsset>();
            text->bytes.assign(bytes.begin(), bytes.end());
            asset = text;
            break;
        }
        case AssetType::Prefab: {
            auto j = parseJson("prefab");
            if (!j) return R::Fail(location + ": prefab is not valid JSON");
            std::string error;
            auto prefab = Engine::Prefab::FromDocument(BaseName(location), std::move(*j), &error);
            if (!prefab) return R::Fail(location + ": " + error);
            asset = prefab;
            break;
        }
        case AssetType::Scene:
        case AssetType::SkeletonData: {
            auto j = parseJson("document");
            if (!j || !j->is_object()) return R::Fail(location + ": document is not a JSON object");
            if (type == AssetType::Scene) {
                auto scene = std::make_shared<SceneAsset>();
                scene->document = std::move(*j);
                asset = scene;
            } else {
                std::string error;
                // FromJson has to read the document before it is moved into the asset two steps
                // later; after that move *j no longer holds the content.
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
            // The first four bytes choose the decoder, not the file's extension. Whatever does not
            // start with OggS goes to DecodeWav, whose header check rejects other formats.
            auto clip = bytes.rfind("OggS", 0) == 0 ? DecodeOgg(bytes) : DecodeWav(bytes);
            if (!clip) return R::Fail(location + ": " + clip.Error());
            asset = clip.Value();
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
            if (!j || !j->is_object()) return R::Fail(location + ": sprite data is not a JSON object");
            auto sprite = std::make_shared<SpriteAsset>();
            // All four fields are checked before one is read, so the get<float> calls below cannot
            // throw on a missing or non-numeric value.
            for (const char* key : {"x", "y", "w", "h"}) {
                if (!j->contains(key) || !(*j)[key].is_number())
                    return R::Fail(location + ": sprite needs x, y, w, h");
            }
            sprite->rect = {(*j)["x"].get<float>(), (*j)["y"].get<float>(), (*j)["w"].get<float>(),
                            (*j)["h"].get<float>()};
            asset = sprite;
            break;
        }
        case AssetType::Font: {
            auto font = std::make_shared<FontAsset>();
            font->bytes.assign(bytes.begin(), bytes.end());
            asset = font;
            break;
        }
    }
    // Reached with no asset only if the type's value matched none of the cases above.
    if (!asset) return R::Fail(location + ": unknown asset type");
    // The name is the last part of the path with its extension: "ui/icons/gold.png" gives
    // "gold.png".
    asset->name = BaseName(location);
    return asset;
}

}  // namespace Packages::AssetDecoder
