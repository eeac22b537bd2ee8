/*
 * Looks up locations and reads their bytes, either from package files listed in a manifest or
 * straight from a content folder. ManifestSource opens a package on first use, keeps its reader
 * for later reads, and checks size and hash before returning bytes. DevelopmentSource walks the
 * folder once in Open to build an index; Find and ReadBytes then use only that index, so files
 * added later are not found.
 */
#include "packages/loading/ContentSource.h"

#include <filesystem>

#include "engine/Json.h"
#include "engine/JsonParse.h"
#include "packages/FileUtil.h"
#include "packages/formats/Location.h"
#include "packages/formats/Sha256.h"

namespace Packages {

ManifestSource::ManifestSource(std::shared_ptr<const Manifest> manifest,
                               std::function<std::string(const PackageEntry&)> packagePath,
                               DamagedCallback onDamaged)
    : m_manifest(std::move(manifest)),
      m_packagePath(std::move(packagePath)),
      m_onDamaged(std::move(onDamaged)) {}

std::optional<AssetInfo> ManifestSource::Find(const std::string& location) const {
    const AssetEntry* a = m_manifest->FindAsset(location);
    if (!a) return std::nullopt;
    return AssetInfo{a->location, a->type, a->dependencies, m_manifest->packages[a->package].name};
}

Result<std::string> ManifestSource::ReadBytes(const std::string& location) const {
    using R = Result<std::string>;
    const AssetEntry* a = m_manifest->FindAsset(location);
    if (!a) return R::Fail("unknown location " + location);
    // The reader is copied out as a shared_ptr, so the lock is not held during file reads, and the
    // reader stays alive here even if another thread erases it from the map.
    std::shared_ptr<PackageFileReader> reader;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_readers.find(a->package);
        if (it != m_readers.end()) reader = it->second;
    }
    if (!reader) {
        const PackageEntry& p = m_manifest->packages[a->package];
        std::string path = m_packagePath(p);
        // An empty path means the package file is not available. Nothing is cached in that case,
        // so a later read asks for the path again.
        if (path.empty()) return R::Fail("package " + p.name + " of " + location + " is not on this device");
        auto opened = PackageFileReader::Open(path);
        if (!opened) return R::Fail(opened.Error());
        reader = opened.Value();
        // Two threads may both find no reader and open the same package. emplace keeps the first
        // one stored, and the other thread still finishes with its own.
        std::lock_guard lock(m_mutex);
        m_readers.emplace(a->package, reader);
    }
    const PackageFileEntry* e = reader->Find(location);
    if (!e) return R::Fail("package " + m_manifest->packages[a->package].name + " does not hold " + location);
    if (e->size != a->size) return R::Fail(location + " in its package differs from the manifest");
    auto bytes = reader->Read(*e);
    // The hash is computed only when the read succeeded; a failed read skips this block and is
    // returned as it is.
    if (bytes && Sha256::OfBytes(bytes.Value()) != a->sha256) {
        const PackageEntry& p = m_manifest->packages[a->package];
        {
            // Dropping the reader makes the next read open the file again, which matters once a
            // damaged file has been replaced. The inner block ends the lock before m_onDamaged
            // runs, because a callback that read from this source would otherwise deadlock on the
            // mutex.
            std::lock_guard lock(m_mutex);
            m_readers.erase(a->package);
        }
        std::string why =
            "the bytes of " + location + " in " + p.name + " differ from the manifest's SHA-256";
        if (m_onDamaged) m_onDamaged(p, why);
        return R::Fail(p.name + " is damaged: " + why);
    }
    return bytes;
}

Result<std::unique_ptr<DevelopmentSource>> DevelopmentSource::Open(const std::string& root) {
    using R = Result<std::unique_ptr<DevelopmentSource>>;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return R::Fail("development content folder " + root + " does not exist");
    std::unique_ptr<DevelopmentSource> source(new DevelopmentSource());
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            // Skipping the entry alone would still walk into the folder, so recursion is turned
            // off to leave out everything below a dot folder.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || it->is_symlink()) continue;
        std::string rel = fs::relative(it->path(), root).generic_string();
        std::string ext = Location::Extension(rel);
        if (ext == ".atlas") {
            auto text = FileUtil::ReadFile(it->path().string(), 16 << 20);
            std::string error;
            Engine::Json j = text ? Engine::TryParseJson(*text, error) : Engine::Json();
            // An atlas that cannot be read, or has no "sprites" object, is skipped without failing
            // Open; its sprites are then unknown locations.
            if (!j.is_object() || !j.contains("sprites") || !j["sprites"].is_object()) continue;
            std::string base = Location::StripExtension(rel);
            for (const auto& [sprite, rect] : j["sprites"].items()) {
                Engine::Json data = rect;
                // The generated data names the atlas path without its extension as the texture.
                // For "UI/Icons.atlas", sprite "ok" becomes "UI/Icons/ok" and depends on
                // "UI/Icons", where an image "UI/Icons.png" is indexed.
                data["texture"] = base;
                std::string location = base + "/" + sprite;
                if (!Location::IsValid(location)) continue;
                source->m_items[location] = {{location, AssetType::Sprite, {base}, {}}, {}, data.dump()};
            }
            continue;
        }
        AssetType type = AssetTypeForExtension(ext);
        // Without extensions, "UI/a.png" and "UI/a.txt" share the location "UI/a", and the one
        // visited later replaces the other.
        std::string location = type == AssetType::Scene ? rel : Location::StripExtension(rel);
        if (!Location::IsValid(location)) continue;
        source->m_items[location] = {{location, type, {}, {}}, it->path().string(), {}};
    }
    return source;
}

std::optional<AssetInfo> DevelopmentSource::Find(const std::string& location) const {
    auto it = m_items.find(location);
    if (it == m_items.end()) return std::nullopt;
    return it->second.info;
}

// Sprites return the JSON built in Open, while other files are read from disk on each call, so
// edits to them show up on the next read.
Result<std::string> DevelopmentSource::ReadBytes(const std::string& location) const {
    auto it = m_items.find(location);
    if (it == m_items.end()) return Result<std::string>::Fail("unknown location " + location);
    if (it->second.info.type == AssetType::Sprite) return it->second.spriteJson;
    auto bytes = FileUtil::ReadFile(it->second.path);
    if (!bytes) return Result<std::string>::Fail("cannot read " + it->second.path);
    return *bytes;
}

}  // namespace Packages
