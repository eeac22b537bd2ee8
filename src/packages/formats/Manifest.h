#pragma once
// The manifest of one resource version: every package file (name, size, SHA-256, tags,
// packages it depends on) and every location (type, package, size and SHA-256 of its bytes,
// tags, locations it depends on). Immutable once published; its own size and hash are in the
// version file.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "packages/Result.h"
#include "packages/loading/AssetType.h"

namespace Packages {

struct PackageEntry {
    std::string name;  // file name on the server, unique in the manifest
    uint64_t size = 0;
    std::string sha256;
    std::vector<std::string> tags;
    std::vector<uint32_t> dependencies;  // indices of other packages
};

struct AssetEntry {
    std::string location;
    AssetType type = AssetType::Text;
    uint32_t package = 0;  // index into packages
    uint64_t size = 0;
    std::string sha256;
    std::vector<std::string> tags;
    std::vector<std::string> dependencies;  // other locations
};

class Manifest {
public:
    static constexpr int kFormatVersion = 1;
    static constexpr std::string_view kFormat = "qov-manifest";

    std::string packageName;
    int32_t resourceVersion = 0;
    std::vector<PackageEntry> packages;
    std::vector<AssetEntry> assets;

    Manifest() = default;
    Manifest(Manifest&&) noexcept = default;
    Manifest& operator=(Manifest&&) noexcept = default;
    Manifest(const Manifest&) = delete;  // the index points into the entries
    Manifest& operator=(const Manifest&) = delete;

    static Result<Manifest> Parse(std::string_view text);
    std::string ToText() const;  // deterministic
    // Builds the location index; Parse calls it. Returns an error for duplicates.
    std::string BuildIndex();

    const AssetEntry* FindAsset(std::string_view location) const;
    // The package of a location and every package it needs, each once, dependencies first.
    std::vector<uint32_t> PackagesFor(const AssetEntry& asset) const;
    static std::string FileName(std::string_view packageName, int32_t version) {
        return std::string(packageName) + "_" + std::to_string(version) + ".manifest";
    }

private:
    std::unordered_map<std::string_view, uint32_t> m_byLocation;
};

}  // namespace Packages
