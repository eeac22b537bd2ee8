#pragma once
// ContentSource: where the bytes of a location come from in each mode.
//   - ManifestSource: a manifest plus a folder of package files (host mode: the cache, files
//     named by hash; offline mode: the packages shipped in the application folder).
//   - DevelopmentSource: the source content folder itself, indexed by the packer's rules.
// Find is main-thread; ReadBytes is safe from the loader thread.
// ManifestSource checks the bytes of every asset it reads against the asset's SHA-256 in the
// manifest before it returns them: bytes altered or damaged on the device are never used. A
// mismatch fails the read and is reported to onDamaged (on the reading thread) with the package
// entry, so the owner can evict the file.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "packages/Result.h"
#include "packages/formats/Manifest.h"
#include "packages/formats/PackageFile.h"
#include "packages/loading/AssetType.h"

namespace Packages {

struct AssetInfo {
    std::string location;
    AssetType type = AssetType::Text;
    std::vector<std::string> dependencies;
    std::string packageName;  // empty in development mode
};

class ContentSource {
public:
    virtual ~ContentSource() = default;
    virtual std::optional<AssetInfo> Find(const std::string& location) const = 0;
    virtual Result<std::string> ReadBytes(const std::string& location) const = 0;
};

class ManifestSource final : public ContentSource {
public:
    using DamagedCallback = std::function<void(const PackageEntry& package, const std::string& why)>;
    // packagePath maps a package entry to its file, or empty when the file is not available.
    ManifestSource(std::shared_ptr<const Manifest> manifest,
                   std::function<std::string(const PackageEntry&)> packagePath,
                   DamagedCallback onDamaged = {});
    std::optional<AssetInfo> Find(const std::string& location) const override;
    Result<std::string> ReadBytes(const std::string& location) const override;
    const Manifest& GetManifest() const { return *m_manifest; }
    const std::shared_ptr<const Manifest>& SharedManifest() const { return m_manifest; }

private:
    std::shared_ptr<const Manifest> m_manifest;
    std::function<std::string(const PackageEntry&)> m_packagePath;
    DamagedCallback m_onDamaged;
    mutable std::mutex m_mutex;  // guards m_readers (main and loader threads)
    mutable std::unordered_map<uint32_t, std::shared_ptr<PackageFileReader>> m_readers;
};

class DevelopmentSource final : public ContentSource {
public:
    static Result<std::unique_ptr<DevelopmentSource>> Open(const std::string& root);
    std::optional<AssetInfo> Find(const std::string& location) const override;
    Result<std::string> ReadBytes(const std::string& location) const override;

private:
    struct Item {
        AssetInfo info;
        std::string path;        // file of the bytes
        std::string spriteJson;  // sprites: their generated data
    };
    std::unordered_map<std::string, Item> m_items;
};

}  // namespace Packages
