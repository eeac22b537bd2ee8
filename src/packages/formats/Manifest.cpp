/*
 * Looks up assets by location, orders the packages an asset needs and writes the manifest as JSON.
 * FindAsset reads the index that BuildIndex fills, so BuildIndex must run first. The index keys
 * are views into the asset strings, so it has to be built again after assets changes.
 */
#include "packages/formats/Manifest.h"

#include <nlohmann/json.hpp>

namespace Packages {
namespace {
using Json = nlohmann::ordered_json;
}  // namespace

std::string Manifest::BuildIndex() {
    m_byLocation.clear();
    m_byLocation.reserve(assets.size());
    for (uint32_t i = 0; i < assets.size(); ++i) {
        if (!m_byLocation.emplace(assets[i].location, i).second) {
            return "manifest lists the location " + assets[i].location + " twice";
        }
    }
    return {};
}

const AssetEntry* Manifest::FindAsset(std::string_view location) const {
    auto it = m_byLocation.find(location);
    return it == m_byLocation.end() ? nullptr : &assets[it->second];
}

// Package indices aren't checked here, so they must lie within packages. If package 0 needs 1 and
// 2, and 1 needs 2, the result for an asset in 0 is 2, 1, 0.
std::vector<uint32_t> Manifest::PackagesFor(const AssetEntry& asset) const {
    std::vector<uint32_t> order;
    std::vector<bool> seen(packages.size(), false);
    // Iterative depth-first walk; cycles between packages are tolerated (each visited once).
    std::vector<std::pair<uint32_t, size_t>> stack{{asset.package, 0}};
    seen[asset.package] = true;
    while (!stack.empty()) {
        auto& [pkg, next] = stack.back();
        const auto& deps = packages[pkg].dependencies;
        if (next < deps.size()) {
            // next moves on before emplace_back, which may reallocate the stack and invalidate
            // both references.
            uint32_t d = deps[next++];
            if (!seen[d]) {
                seen[d] = true;
                stack.emplace_back(d, 0);
            }
        } else {
            order.push_back(pkg);
            stack.pop_back();
        }
    }
    return order;
}

std::string Manifest::ToText() const {
    // The ordered JSON type keeps keys as inserted, so reordering these lines changes the text and
    // its hash.
    Json j;
    j["format"] = kFormat;
    j["formatVersion"] = kFormatVersion;
    j["packageName"] = packageName;
    j["resourceVersion"] = resourceVersion;
    Json ps = Json::array();
    for (const PackageEntry& p : packages) {
        Json e;
        e["name"] = p.name;
        e["size"] = p.size;
        e["sha256"] = p.sha256;
        e["tags"] = p.tags;
        e["dependencies"] = p.dependencies;
        ps.push_back(std::move(e));
    }
    j["packages"] = std::move(ps);
    Json as = Json::array();
    for (const AssetEntry& a : assets) {
        Json e;
        e["location"] = a.location;
        e["type"] = AssetTypeName(a.type);
        e["package"] = a.package;
        e["size"] = a.size;
        e["sha256"] = a.sha256;
        e["tags"] = a.tags;
        e["dependencies"] = a.dependencies;
        as.push_back(std::move(e));
    }
    j["assets"] = std::move(as);
    return j.dump() + "\n";
}

}  // namespace Packages
