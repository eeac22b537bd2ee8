/*
 * Finds files by name under one root folder and turns them into text, JSON, prefabs, textures or
 * audio clips. Text, JSON and prefabs build on each other through FindFile, while textures and
 * clips try their own short lists of extensions. Names are checked before they are joined to the
 * root. Each load reads the disk again, as nothing is cached here, and a missing file gives a null
 * or empty result.
 */
#include "engine/Resources.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/JsonParse.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/ServiceState.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"
#include "engine/audio/AudioClip.h"

namespace Engine {

namespace {
struct ResourcesState {
    std::string root;
};
ServiceState<ResourcesState> s_resources;

// Tried in this order by FindFile. The empty entry comes first, so a name that already carries its
// extension matches exactly before anything is appended.
const char* const kExtensions[] = {"", ".json", ".txt", ".csv", ".bytes", ".png", ".wav", ".ogg"};

// Empty optional when the file cannot be opened; an empty file gives an empty vector instead. The
// stream buffer iterators copy raw bytes and skip no white space.
std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

// Purely a check of the text, with no disk access. Refuses absolute names, backslashes, which some
// platforms take as separators, and a zero byte, at which a C path would end early.
bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos ||
        path.find('\\') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        // With no further slash, find returns npos and min cuts it to the length, so the last part
        // is checked and the next start ends the loop.
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        // Whole parts are compared: "ui/../x" is refused, but "a..b" passes.
        if (part == "..") return false;
        start = end + 1;
    }
    return true;
}

// An empty folder brings back the default from Root().
void Resources::SetRoot(std::string folder) {
    s_resources.Get().root = std::move(folder);
}

std::string Resources::Root() {
    const auto& root = s_resources.Get().root;
    return root.empty() ? std::filesystem::current_path().string() + "/BuiltinResources" : root;
}

std::optional<std::string> Resources::FindFile(std::string_view name) {
    if (!IsSafeRelativePath(name)) {
        Debug::LogError("Resources: refusing the name '" + std::string(name) +
                        "' (it leaves the resource folder)");
        return std::nullopt;
    }
    const std::string base = Root() + "/" + std::string(name);
    for (const char* ext : kExtensions) {
        std::error_code ec;
        const std::string candidate = base + ext;
        // A folder is not a match, so "levels" can still find "levels.json" next to a folder of
        // that name. The error_code form reports failures as false instead of throwing.
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

std::shared_ptr<TextAsset> Resources::LoadTextAsset(std::string_view name) {
    auto path = FindFile(name);
    if (!path) return nullptr;
    auto bytes = ReadFile(*path);
    if (!bytes) {
        Debug::LogWarning("Resources: cannot read " + *path);
        return nullptr;
    }
    auto asset = std::make_shared<TextAsset>();
    // Only the last part of the requested name is kept: "text/intro" gives "intro".
    asset->name = std::filesystem::path(std::string(name)).filename().string();
    asset->bytes.assign(bytes->begin(), bytes->end());
    return asset;
}

std::optional<Json> Resources::LoadJson(std::string_view name) {
    auto asset = LoadTextAsset(name);
    if (!asset) return std::nullopt;
    std::string error;
    Json document = TryParseJson(
        std::string_view(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size()), error);
    // TryParseJson marks a failed parse with a discarded value, which must not reach the caller as
    // a document.
    if (document.is_discarded()) {
        Debug::LogError("Resources: '" + std::string(name) + "' is not valid JSON: " + error);
        return std::nullopt;
    }
    return document;
}

std::shared_ptr<Prefab> Resources::LoadPrefab(std::string_view name) {
    auto document = LoadJson(name);
    if (!document) return nullptr;
    std::string error;
    auto prefab = Prefab::FromDocument(std::string(name), std::move(*document), &error);
    // Only an invalid document is reported here; LoadJson has already logged bad JSON. The prefab
    // is given the full requested name, folders included.
    if (!prefab) Debug::LogError("Resources: prefab '" + std::string(name) + "' is invalid: " + error);
    return prefab;
}

// Reports through the error string and logs nothing itself. When no file exists, it returns null
// and leaves the string untouched, so a caller can tell a missing texture from a broken one.
std::shared_ptr<Texture2D> Resources::LoadTexture(std::string_view name, std::string* error) {
    if (!IsSafeRelativePath(name)) {
        if (error) *error = "the name leaves the resource folder";
        return nullptr;
    }
    const std::string base = Root() + "/" + std::string(name);
    // Does not go through FindFile, whose order would pick "logo.json" before "logo.png".
    for (const char* ext : {".png", ""}) {
        std::error_code ec;
        const std::string candidate = base + ext;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        auto bytes = ReadFile(candidate);
        if (!bytes) {
            if (error) *error = "cannot read " + candidate;
            return nullptr;
        }
        std::string why;
        auto texture = Texture2D::Decode(*bytes, &why);
        if (!texture && error) *error = candidate + ": " + why;
        // The first file found decides: if it does not decode, the bare name is not tried.
        return texture;
    }
    return nullptr;
}

std::shared_ptr<AudioClip> Resources::LoadAudioClip(std::string_view name) {
    if (!IsSafeRelativePath(name)) {
        Debug::LogError("Resources: refusing the name '" + std::string(name) +
                        "' (it leaves the resource folder)");
        return nullptr;
    }
    const std::string base = Root() + "/" + std::string(name);
    // A ".wav" wins over an ".ogg" of the same name, and the bare name comes last.
    for (const char* ext : {".wav", ".ogg", ""}) {
        std::error_code ec;
        const std::string candidate = base + ext;
        if (!std::filesystem::is_regular_file(candidate, ec)) {
            continue;
        }
        auto bytes = ReadFile(candidate);
        if (!bytes) {
            break;
        }
        std::string error;
        auto clip =
            AudioClip::Decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                              std::filesystem::path(std::string(name)).filename().string(), &error);
        if (!clip) {
            Debug::LogWarning("Resources: " + candidate + " is not an audio clip: " + error);
        }
        // Null when decoding failed; the remaining extensions are not tried.
        return clip;
    }
    return nullptr;
}

}  // namespace Engine
