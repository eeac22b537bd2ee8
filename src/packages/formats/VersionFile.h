#pragma once
// The version file: the one mutable file on the content server. It names the newest resource
// version and the address, size and SHA-256 of that version's manifest, and is signed with
// Ed25519 over its canonical text (see docs/PACKAGES.md).
#include <cstdint>
#include <string>
#include <string_view>

#include "packages/Result.h"

namespace Packages {

struct VersionFile {
    static constexpr int kFormatVersion = 1;
    static constexpr std::string_view kFormat = "qov-version";

    std::string packageName;
    int32_t resourceVersion = 0;
    std::string manifest;  // file name of the manifest, below the same host address
    uint64_t manifestSize = 0;
    std::string manifestSha256;
    std::string signature;  // Base64 Ed25519 signature of CanonicalText(), empty when unsigned

    // The exact bytes that are signed: the compact JSON of every field but the signature.
    std::string CanonicalText() const;
    // The whole file as written by the packer (canonical fields, then the signature if any).
    std::string ToText() const;
    static Result<VersionFile> Parse(std::string_view text);
    // File name of the version file of a package on the server and in the cache.
    static std::string FileName(std::string_view packageName) {
        return std::string(packageName) + ".version";
    }
};

// A name that is safe as one URL path segment and one file name.
bool IsSafeFileName(std::string_view name);

}  // namespace Packages
