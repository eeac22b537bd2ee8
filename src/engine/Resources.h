#pragma once
// Resources: built-in resources of the application, loaded by name from one folder (the
// sample content's "BuiltinResources"). A name is a relative path without extension; the
// first file with one of the extensions ".json", ".txt", ".csv", ".bytes", ".png", ".wav",
// ".ogg" (or the exact name) is used. Names that would leave the folder are refused.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Json.h"

namespace Engine {

class TextAsset;
class Prefab;
class AudioClip;
class Texture2D;

class Resources {
public:
    static void SetRoot(std::string folder);
    static std::string Root();  // default "<current directory>/BuiltinResources"
    static std::optional<std::string> FindFile(std::string_view name);
    static std::shared_ptr<TextAsset> LoadTextAsset(std::string_view name);
    static std::optional<Json> LoadJson(std::string_view name);
    static std::shared_ptr<Prefab> LoadPrefab(std::string_view name);
    // A ".wav" or ".ogg" file (or the exact name) decoded; null when missing or not a clip.
    static std::shared_ptr<AudioClip> LoadAudioClip(std::string_view name);
    // A ".png" file (or the exact name) decoded; null when missing (error left empty) or when
    // it does not decode (error says why).
    static std::shared_ptr<Texture2D> LoadTexture(std::string_view name, std::string* error = nullptr);
};

// True for a relative path that stays inside its root: no "..", no absolute path, no NUL,
// no backslash.
bool IsSafeRelativePath(std::string_view path);

}  // namespace Engine
