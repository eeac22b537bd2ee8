#pragma once
// Packer: turns a source content folder (the "Assets/Bundles" root) into the files of one
// resource version: package files, the manifest and the (optionally signed) version file,
// written below "{output}/{channel}/{appVersion}/{platform}". Same input, same bytes.
//
// Source conventions: the location is the path below the root without its last extension
// (scenes keep ".scene"); "<dir>/<Name>.atlas" (JSON) expands into sprites "<dir>/<Name>/<sprite>"
// of the texture "<dir>/<Name>.png"; JSON assets (prefabs, scenes, skeleton data) depend on
// every location their strings name. One package per source folder.
#include <cstdint>
#include <string>

#include "packages/Result.h"

namespace Packages {

struct PackerOptions {
    std::string sourceRoot;  // the folder whose contents are the locations
    std::string rulesText;   // tag rules (TagRules format)
    std::string outputRoot;  // "{server}"
    std::string channel = "mobile_release";
    std::string appVersion = "1.0.0";
    std::string platform = "Android";
    std::string packageName = "DefaultPackage";
    int32_t resourceVersion = 1;
    std::string privateKeyPem;  // empty: unsigned version file
};

struct PackerReport {
    std::string outputDir;
    std::string versionFile;
    std::string manifestFile;
    size_t packageCount = 0;
    size_t assetCount = 0;
    uint64_t packageBytes = 0;
};

Result<PackerReport> Pack(const PackerOptions& options);

}  // namespace Packages
