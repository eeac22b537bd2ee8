/*
 * Turns manifest JSON into checked entries and back, and answers lookups on the result. Parse
 * validates each field before storing it, then has BuildIndex map locations to asset positions,
 * and only then checks asset dependencies, because those are looked up by location. FindAsset
 * depends on that index, while PackagesFor depends on the package indices having been
 * range-checked. ToText writes the same keys that Parse requires.
 */
#include "packages/Manifest.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

#include "packages/Location.h"
#include "packages/Sha256.h"
#include "packages/VersionFile.h"

namespace Packages {
namespace {
using Json = nlohmann::ordered_json;
constexpr size_t kMaxEntries = 1'000'000;

// Appends to out as it goes, so after a false return out may hold the tags before the bad one;
// callers drop the whole entry then.
bool ReadTags(const Json& j, std::vector<std::string>& out) {
    if (!j.is_array()) return false;
    out.reserve(j.size());
    for (const auto& t : j) {
        if (!t.is_string() || t.get_ref<const std::string&>().empty()) return false;
        out.push_back(t.get<std::string>());
    }
    return true;
}
}  // namespace

Result<Manifest> Manifest::Parse(std::string_view text) {
    using R = Result<Manifest>;
    // The last argument turns exceptions off: malformed text yields a discarded value, which the
    // next line tests.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return R::Fail("manifest is not a JSON object");
    auto format = j.find("format");
    if (format == j.end() || !format->is_string() || format->get_ref<const std::string&>() != kFormat) {
        return R::Fail("manifest has no \"format\": \"qov-manifest\"");
    }
    auto fv = j.find("formatVersion");
    if (fv == j.end() || !fv->is_number_integer()) return R::Fail("manifest has no integer formatVersion");
    if (fv->get<int64_t>() != kFormatVersion) {
        return R::Fail("manifest formatVersion " + std::to_string(fv->get<int64_t>()) + " is not supported");
    }
    Manifest m;
    auto name = j.find("packageName");
    if (name == j.end() || !name->is_string() || !IsSafeFileName(name->get_ref<const std::string&>())) {
        return R::Fail("manifest has a missing or unsafe packageName");
    }
    m.packageName = name->get<std::string>();
    auto rv = j.find("resourceVersion");
    // is_number_integer also accepts values stored as unsigned, so both ends of the range are
    // tested before the narrowing cast below.
    if (rv == j.end() || !rv->is_number_integer() || rv->get<int64_t>() < 0 || rv->get<int64_t>() > INT32_MAX) {
        return R::Fail("manifest resourceVersion is not a non-negative 32-bit integer");
    }
    m.resourceVersion = static_cast<int32_t>(rv->get<int64_t>());

    auto packages = j.find("packages");
    auto assets = j.find("assets");
    if (packages == j.end() || !packages->is_array() || assets == j.end() || !assets->is_array()) {
        return R::Fail("manifest needs the arrays \"packages\" and \"assets\"");
    }
    if (packages->size() > kMaxEntries || assets->size() > kMaxEntries) return R::Fail("manifest has too many entries");
    // This reserve is needed for correctness, not just speed: names holds views into the strings
    // of m.packages, and a reallocation would move those strings and leave views of short ones
    // dangling.
    m.packages.reserve(packages->size());
    std::unordered_set<std::string_view> names;
    for (size_t i = 0; i < packages->size(); ++i) {
        const Json& p = (*packages)[i];
        std::string where = "manifest package " + std::to_string(i) + ": ";
        if (!p.is_object()) return R::Fail(where + "not an object");
        PackageEntry e;
        auto n = p.find("name");
        auto size = p.find("size");
        auto sha = p.find("sha256");
        auto tags = p.find("tags");
        auto deps = p.find("dependencies");
        if (n == p.end() || !n->is_string() || !IsSafeFileName(n->get_ref<const std::string&>())) {
            return R::Fail(where + "missing or unsafe name");
        }
        // The parser stores non-negative whole numbers as unsigned, so -1 and 1.0 are both refused
        // here.
        if (size == p.end() || !size->is_number_unsigned()) return R::Fail(where + "size is not an unsigned integer");
        if (sha == p.end() || !sha->is_string() || !Sha256::IsHexDigest(sha->get_ref<const std::string&>())) {
            return R::Fail(where + "sha256 is not a SHA-256 hex digest");
        }
        if (tags == p.end() || !ReadTags(*tags, e.tags)) return R::Fail(where + "tags is not an array of names");
        if (deps == p.end() || !deps->is_array()) return R::Fail(where + "dependencies is not an array");
        for (const auto& d : *deps) {
            // Compared with the size of the JSON array, not of m.packages, because a dependency
            // may point to a package further down that has not been read yet. With three packages,
            // package 0 may name 1 or 2, but not 0 or 3.
            if (!d.is_number_unsigned() || d.get<uint64_t>() >= packages->size() || d.get<uint64_t>() == i) {
                return R::Fail(where + "dependency is not the index of another package");
            }
            e.dependencies.push_back(static_cast<uint32_t>(d.get<uint64_t>()));
        }
        e.name = n->get<std::string>();
        e.size = size->get<uint64_t>();
        e.sha256 = sha->get<std::string>();
        m.packages.push_back(std::move(e));
        // Inserted after the push_back so that the view refers to the stored string and not to the
        // local entry, which has been moved from.
        if (!names.insert(m.packages.back().name).second) return R::Fail(where + "duplicate name");
    }
    m.assets.reserve(assets->size());
    for (size_t i = 0; i < assets->size(); ++i) {
        const Json& a = (*assets)[i];
        std::string where = "manifest asset " + std::to_string(i) + ": ";
        if (!a.is_object()) return R::Fail(where + "not an object");
        AssetEntry e;
        auto loc = a.find("location");
        auto type = a.find("type");
        auto pkg = a.find("package");
        auto size = a.find("size");
        auto sha = a.find("sha256");
        auto tags = a.find("tags");
        auto deps = a.find("dependencies");
        if (loc == a.end() || !loc->is_string()) return R::Fail(where + "location is not a string");
        if (std::string why = Location::Validate(loc->get_ref<const std::string&>()); !why.empty()) {
            return R::Fail(where + why);
        }
        // Stays empty for a missing type, a type that is not a string and an unknown name alike,
        // so one check covers all three.
        std::optional<AssetType> t;
        if (type != a.end() && type->is_string()) t = AssetTypeFromName(type->get_ref<const std::string&>());
        if (!t) return R::Fail(where + "unknown type");
        // All packages have been read by now, so this bound is final; PackagesFor later uses the
        // index without a check.
        if (pkg == a.end() || !pkg->is_number_unsigned() || pkg->get<uint64_t>() >= m.packages.size()) {
            return R::Fail(where + "package is not the index of a package");
        }
        if (size == a.end() || !size->is_number_unsigned()) return R::Fail(where + "size is not an unsigned integer");
        if (sha == a.end() || !sha->is_string() || !Sha256::IsHexDigest(sha->get_ref<const std::string&>())) {
            return R::Fail(where + "sha256 is not a SHA-256 hex digest");
        }
        if (tags == a.end() || !ReadTags(*tags, e.tags)) return R::Fail(where + "tags is not an array of names");
        if (deps == a.end() || !deps->is_array()) return R::Fail(where + "dependencies is not an array");
        for (const auto& d : *deps) {
            if (!d.is_string() || !Location::IsValid(d.get_ref<const std::string&>())) {
                return R::Fail(where + "dependency is not a valid location");
            }
            e.dependencies.push_back(d.get<std::string>());
        }
        e.location = loc->get<std::string>();
        e.type = *t;
        e.package = static_cast<uint32_t>(pkg->get<uint64_t>());
        e.size = size->get<uint64_t>();
        e.sha256 = sha->get<std::string>();
        m.assets.push_back(std::move(e));
    }
    if (std::string why = m.BuildIndex(); !why.empty()) return R::Fail(why);
    // Runs after all assets are indexed, so an asset may depend on one listed later.
    for (const AssetEntry& a : m.assets) {
        for (const std::string& d : a.dependencies) {
            if (!m.FindAsset(d)) return R::Fail("manifest asset " + a.location + ": unknown dependency " + d);
        }
    }
    return m;
}

// The keys are views into the location strings held by assets. Moving the manifest hands over the
// vector's storage and keeps them valid, but adding, removing or renaming assets does not, so the
// index must be rebuilt after such a change. On a duplicate the index is left holding only the
// entries before it.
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

// Returns a pointer into assets, or null for an unknown location; it is valid only as long as
// assets keeps its storage.
const AssetEntry* Manifest::FindAsset(std::string_view location) const {
    auto it = m_byLocation.find(location);
    return it == m_byLocation.end() ? nullptr : &assets[it->second];
}

// Each stack item pairs a package with the position of its next dependency to visit, and a package
// joins the result once its list is used up. If 0 needs 1 and 2, and 1 needs 2, the walk goes 0,
// 1, 2 and returns 2, 1, 0.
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
            // Advance next before the emplace_back below: that call may reallocate the stack and
            // invalidate both pkg and next, which are fetched anew each round.
            uint32_t d = deps[next++];
            if (!seen[d]) {
                // Marked when pushed, not when finished, so a cycle back to a package still on the
                // stack ends here.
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
    // The ordered JSON type keeps keys in insertion order, so the order of these assignments is
    // the order in the text. Changing it changes the bytes, and with them any hash taken over the
    // manifest.
    Json j;
    j["format"] = kFormat;
    j["formatVersion"] = kFormatVersion;
    j["packageName"] = packageName;
    j["resourceVersion"] = resourceVersion;
    // Starts as an explicit array because a default value is null, and Parse would refuse null for
    // a manifest without packages.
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
    // Written without indentation. By default dump throws if a string is not valid UTF-8.
    return j.dump() + "\n";
}

}  // namespace Packages
