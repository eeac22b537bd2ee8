/*
 * Reads a folder tree into a sorted list of assets, groups them by folder into package files and
 * describes the result in a manifest and a version file. ReadSources does the reading and the
 * content checks: it expands atlases into sprites, refuses duplicate locations and works out
 * dependencies. Pack then builds the packages and the manifest in memory and starts writing only
 * when the index is accepted. Sorted lists, maps and sets carry the data between the steps, so the
 * order in which the file system lists files does not reach the output.
 */
#include "packages/publishing/Packer.h"

#include "packages/loading/AssetDecoder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "engine/JsonParse.h"
#include "packages/FileUtil.h"
#include "packages/formats/Ed25519.h"
#include "packages/formats/Location.h"
#include "packages/formats/Manifest.h"
#include "packages/formats/PackageFile.h"
#include "packages/formats/Sha256.h"
#include "packages/formats/TagRules.h"
#include "packages/formats/VersionFile.h"

namespace Packages {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// One future manifest entry with its content. A sprite has no file of its own: its bytes are JSON
// generated from the atlas.
struct SourceAsset {
    std::string location;
    AssetType type;
    std::string group;  // package group: the source folder
    std::string bytes;
    // Locations, not indices. A sprite has exactly one, its texture, and ReadSources relies on
    // finding it at index 0.
    std::vector<std::string> dependencies;
};

// Makes a folder path usable as the start of a file name: "UI/Main Menu" gives "ui_main-menu". A
// character outside ASCII gives one '-' for each of its bytes.
std::string GroupName(std::string_view folder) {
    if (folder.empty()) return "root";
    std::string out;
    for (char c : folder) {
        if (c == '/') {
            out.push_back('_');
        } else if ((c >= 'A' && c <= 'Z')) {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out.push_back(c);
        } else {
            out.push_back('-');
        }
    }
    return out;
}

// Walks arrays and objects recursively. Iterating an object yields its values, so a location used
// as a key is not collected.
void CollectStrings(const Json& j, std::set<std::string>& out) {
    if (j.is_string()) {
        out.insert(j.get<std::string>());
    } else if (j.is_structured()) {
        for (const auto& child : j)
            CollectStrings(child, out);
    }
}

// Plain files become assets first and atlases are expanded after them. Dependencies are resolved
// last, because they can be checked only against the complete set of locations. The first problem
// found ends the whole read with an error.
Result<std::vector<SourceAsset>> ReadSources(const std::string& root) {
    using R = Result<std::vector<SourceAsset>>;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return R::Fail("source folder " + root + " does not exist");
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            // Skipping the entry alone would still descend into it, so a dot folder also has its
            // recursion turned off.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), root).generic_string());
    }
    // An error while stepping ends the loop just as the end of the tree does; this test tells the
    // two apart, so a partial listing is not packed.
    if (ec) return R::Fail("cannot list " + root + ": " + ec.message());
    // Directory iteration has no specified order. Sorting also makes the first error reported the
    // same on each run.
    std::sort(files.begin(), files.end());

    std::vector<SourceAsset> assets;
    std::vector<std::pair<std::string, std::string>> atlases;  // (relative path, bytes)
    for (const std::string& rel : files) {
        std::string ext = Location::Extension(rel);
        auto bytes = FileUtil::ReadFile(FileUtil::Join(root, rel));
        if (!bytes) return R::Fail("cannot read " + rel);
        if (ext == ".atlas") {
            // An atlas is not an asset itself; only the sprites made from it are packed.
            atlases.emplace_back(rel, std::move(*bytes));
            continue;
        }
        AssetType type = AssetTypeForExtension(ext);
        std::string location = type == AssetType::Scene ? rel : Location::StripExtension(rel);
        // Validate answers with the reason for refusal, and an empty string means the location is
        // accepted.
        if (std::string why = Location::Validate(location); !why.empty()) return R::Fail(rel + ": " + why);
        size_t slash = rel.rfind('/');
        std::string folder = slash == std::string::npos ? "" : rel.substr(0, slash);
        assets.push_back({location, type, GroupName(folder), std::move(*bytes), {}});
    }
    for (const auto& [rel, text] : atlases) {
        std::string error;
        Json j = Engine::TryParseJson(text, error);
        std::string base = Location::StripExtension(rel);
        // The order matters: value() throws on anything but an object, and indexing "sprites"
        // needs the key to be there.
        if (j.is_discarded() || !j.is_object() || j.value("formatVersion", 0) != 1 ||
            !j.contains("sprites") || !j["sprites"].is_object()) {
            return R::Fail(rel + ": an atlas needs {\"formatVersion\":1,\"sprites\":{...}}");
        }
        size_t slash = rel.rfind('/');
        std::string folder = slash == std::string::npos ? "" : rel.substr(0, slash);
        for (const auto& [name, rect] : j["sprites"].items()) {
            if (!rect.is_object()) return R::Fail(rel + ": sprite " + name + " is not an object");
            Json sprite;
            sprite["formatVersion"] = 1;
            // The atlas path without its extension is also the location of the image beside it:
            // "ui/Icons.atlas" names the texture "ui/Icons", which comes from "ui/Icons.png".
            sprite["texture"] = base;
            for (const char* key : {"x", "y", "w", "h"}) {
                // The parser stores a whole number without a sign as unsigned, so -1 and 3.5 are
                // both refused here.
                if (!rect.contains(key) || !rect[key].is_number_unsigned()) {
                    return R::Fail(rel + ": sprite " + name + " needs unsigned x, y, w, h");
                }
                sprite[key] = rect[key];
            }
            if (rect.contains("border")) {
                Engine::Vector4 border;
                sprite["border"] = rect["border"];
                // The decoder's own reader checks the border, so one it would refuse fails the
                // packing instead of a later load. The value it reads is not used here.
                if (std::string why = AssetDecoder::ReadSpriteBorder(sprite, border); !why.empty())
                    return R::Fail(rel + ": sprite " + name + ": " + why);
            }
            std::string location = base + "/" + name;
            if (std::string why = Location::Validate(location); !why.empty())
                return R::Fail(rel + ": " + why);
            assets.push_back({location, AssetType::Sprite, GroupName(folder), sprite.dump(), {base}});
        }
    }
    // Puts equal locations next to each other for the check below, and fixes the order of assets
    // in the packages and the manifest.
    std::sort(assets.begin(), assets.end(),
              [](const SourceAsset& a, const SourceAsset& b) { return a.location < b.location; });
    // Comparing neighbours is enough after the sort. "a/Icon.png" and "a/Icon.prefab" clash here,
    // since both lose their extension.
    for (size_t i = 1; i < assets.size(); ++i) {
        if (assets[i].location == assets[i - 1].location) {
            return R::Fail("two source files give the location " + assets[i].location);
        }
    }
    std::set<std::string> known;
    for (const SourceAsset& a : assets)
        known.insert(a.location);
    for (SourceAsset& a : assets) {
        if (a.type == AssetType::Sprite) {
            // The sprite's dependency was filled in during expansion; what remains is to check
            // that the texture is among the sources.
            if (!known.count(a.dependencies[0]))
                return R::Fail("atlas " + a.dependencies[0] + " has no texture");
            continue;
        }
        if (a.type != AssetType::Prefab && a.type != AssetType::Scene && a.type != AssetType::SkeletonData)
            continue;
        std::string error;
        Json j = Engine::TryParseJson(a.bytes, error);
        if (j.is_discarded()) return R::Fail(a.location + " is not valid JSON (" + error + ")");
        std::set<std::string> strings;
        CollectStrings(j, strings);
        for (const std::string& s : strings) {
            // Only a whole string counts, so a location inside a longer text is not found. An
            // asset that names itself gets no dependency on itself. The set makes the list sorted
            // and free of duplicates.
            if (s != a.location && known.count(s)) a.dependencies.push_back(s);
        }
    }
    return assets;
}

}  // namespace

// Checks the options, reads the sources, builds everything in memory and then writes. A failure up
// to and including BuildIndex leaves the output folder untouched; a later one can leave package
// files behind, but no new version file that names them.
Result<PackerReport> Pack(const PackerOptions& options) {
    using R = Result<PackerReport>;
    // These values become folder names or parts of file names below the output root, so they are
    // checked before any path is built.
    if (!IsSafeFileName(options.packageName) || !IsSafeFileName(options.channel) ||
        !IsSafeFileName(options.appVersion) || !IsSafeFileName(options.platform)) {
        return R::Fail("package name, channel, application version and platform must be plain names");
    }
    if (options.resourceVersion < 0) return R::Fail("resource version must not be negative");
    auto rules = TagRules::Parse(options.rulesText);
    if (!rules) return R::Fail(rules.Error());
    auto sources = ReadSources(options.sourceRoot);
    if (!sources) return R::Fail(sources.Error());

    // Groups in name order; each becomes one package file.
    std::map<std::string, std::vector<const SourceAsset*>> groups;
    // The groups hold pointers into the source list, which must stay unchanged until the packages
    // are built. Members keep the location order.
    for (const SourceAsset& a : sources.Value())
        groups[a.group].push_back(&a);

    Manifest manifest;
    manifest.packageName = options.packageName;
    manifest.resourceVersion = options.resourceVersion;
    std::map<std::string, uint32_t> groupIndex;
    std::vector<std::string> packageBytes;
    for (const auto& [group, members] : groups) {
        PackageFileWriter writer;
        std::set<std::string> tags;
        for (const SourceAsset* a : members) {
            writer.Add(a->location, a->type, a->bytes);
            // A package carries the tags of all its members, each once and in sorted order.
            tags.insert(rules->TagFor(a->location));
        }
        std::string bytes = writer.Finish();
        PackageEntry p;
        p.sha256 = Sha256::OfBytes(bytes);
        // The name contains the start of the content hash, so changed content gets a new name and
        // a file published earlier under the old name is not overwritten.
        p.name = group + "_" + p.sha256.substr(0, 16) + ".bundle";
        p.size = bytes.size();
        p.tags.assign(tags.begin(), tags.end());
        // Taken before the push, so the first group gets 0. The same index is valid in
        // manifest.packages, packageBytes and packageDeps.
        groupIndex[group] = static_cast<uint32_t>(manifest.packages.size());
        manifest.packages.push_back(std::move(p));
        packageBytes.push_back(std::move(bytes));
    }
    std::map<std::string, uint32_t> packageOfLocation;
    for (const SourceAsset& a : sources.Value())
        packageOfLocation[a.location] = groupIndex[a.group];
    // Package dependencies follow from asset dependencies. If the assets of package 0 depend on
    // two assets in package 2 and one in package 0, its set is {2}.
    std::vector<std::set<uint32_t>> packageDeps(manifest.packages.size());
    for (const SourceAsset& a : sources.Value()) {
        AssetEntry e;
        e.location = a.location;
        e.type = a.type;
        e.package = groupIndex[a.group];
        e.size = a.bytes.size();
        e.sha256 = Sha256::OfBytes(a.bytes);
        e.tags = {rules->TagFor(a.location)};
        e.dependencies = a.dependencies;
        for (const std::string& d : a.dependencies) {
            // The lookup would insert 0 for an unknown location, but ReadSources lets only known
            // ones into the dependencies.
            uint32_t dp = packageOfLocation[d];
            if (dp != e.package) packageDeps[e.package].insert(dp);
        }
        manifest.assets.push_back(std::move(e));
    }
    for (size_t i = 0; i < packageDeps.size(); ++i) {
        manifest.packages[i].dependencies.assign(packageDeps[i].begin(), packageDeps[i].end());
    }
    // Needs the complete lists of packages and assets, including the package dependencies filled
    // in just above.
    if (std::string why = manifest.BuildIndex(); !why.empty()) return R::Fail(why);

    PackerReport report;
    report.outputDir = FileUtil::Join(
        FileUtil::Join(FileUtil::Join(options.outputRoot, options.channel), options.appVersion),
        options.platform);
    if (Status s = FileUtil::MakeDirs(report.outputDir); !s.ok) return R::Fail(s.error);
    for (size_t i = 0; i < packageBytes.size(); ++i) {
        std::string path = FileUtil::Join(report.outputDir, manifest.packages[i].name);
        if (Status s = FileUtil::WriteFileAtomic(path, packageBytes[i]); !s.ok) return R::Fail(s.error);
        report.packageBytes += packageBytes[i].size();
    }
    // Rendered once, so the size and hash in the version file describe exactly the bytes written
    // below.
    std::string manifestText = manifest.ToText();
    VersionFile version;
    version.packageName = options.packageName;
    version.resourceVersion = options.resourceVersion;
    version.manifest = Manifest::FileName(options.packageName, options.resourceVersion);
    version.manifestSize = manifestText.size();
    version.manifestSha256 = Sha256::OfBytes(manifestText);
    if (!options.privateKeyPem.empty()) {
        // Signing comes after the other fields are set, because the signature is made over the
        // text built from them.
        auto sig = Ed25519::Sign(options.privateKeyPem, version.CanonicalText());
        if (!sig) return R::Fail(sig.Error());
        version.signature = sig.Value();
    }
    report.manifestFile = FileUtil::Join(report.outputDir, version.manifest);
    if (Status s = FileUtil::WriteFileAtomic(report.manifestFile, manifestText); !s.ok)
        return R::Fail(s.error);
    // The version file goes last: a server never names a version whose files are not there yet.
    report.versionFile = FileUtil::Join(report.outputDir, VersionFile::FileName(options.packageName));
    if (Status s = FileUtil::WriteFileAtomic(report.versionFile, version.ToText()); !s.ok)
        return R::Fail(s.error);
    report.packageCount = manifest.packages.size();
    report.assetCount = manifest.assets.size();
    return report;
}

}  // namespace Packages
