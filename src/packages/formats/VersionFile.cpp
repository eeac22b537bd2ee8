/*
 * Turns a VersionFile into JSON text and back. CanonicalJson is the one place that sets which
 * fields are written and in what order; CanonicalText dumps it for signing, and ToText adds the
 * signature to the same object. Parse takes the reverse path, failing at the first bad field and
 * filling the struct only after the required fields have passed. It reads the signature but does
 * not verify it.
 */
#include "packages/formats/VersionFile.h"

#include <nlohmann/json.hpp>

#include "engine/JsonParse.h"
#include "packages/formats/Sha256.h"

namespace Packages {
namespace {
using Json = nlohmann::ordered_json;

// ordered_json dumps keys in insertion order, so the order of these assignments is part of the
// signed bytes. Moving, adding or renaming a key changes CanonicalText, and existing signatures no
// longer match.
Json CanonicalJson(const VersionFile& v) {
    Json j;
    j["format"] = VersionFile::kFormat;
    j["formatVersion"] = VersionFile::kFormatVersion;
    j["packageName"] = v.packageName;
    j["resourceVersion"] = v.resourceVersion;
    j["manifest"] = v.manifest;
    j["manifestSize"] = v.manifestSize;
    j["manifestSha256"] = v.manifestSha256;
    return j;
}
}  // namespace

// Accepts 1 to 200 ASCII letters, digits, '_', '-' and '.'. The leading-dot test rules out "." and
// "..", and no slash can pass, so the name cannot leave its folder; "a..b" is still accepted.
bool IsSafeFileName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::string VersionFile::CanonicalText() const {
    return CanonicalJson(*this).dump();
}

std::string VersionFile::ToText() const {
    Json j = CanonicalJson(*this);
    if (!signature.empty()) j["signature"] = signature;
    return j.dump() + "\n";
}

Result<VersionFile> VersionFile::Parse(std::string_view text) {
    using R = Result<VersionFile>;
    if (text.size() > std::size_t{64} * 1024) return R::Fail("version file is larger than 64 KiB");
    std::string error;
    Json j = Engine::TryParseJson(text, error);
    if (j.is_discarded()) return R::Fail("version file is not a JSON object (" + error + ")");
    if (!j.is_object()) return R::Fail("version file is not a JSON object");
    auto str = [&](const char* key) -> const std::string* {
        auto it = j.find(key);
        return (it != j.end() && it->is_string()) ? it->get_ptr<const std::string*>() : nullptr;
    };
    const std::string* format = str("format");
    if (!format || *format != kFormat) return R::Fail("version file has no \"format\": \"qov-version\"");
    auto fv = j.find("formatVersion");
    if (fv == j.end() || !fv->is_number_integer())
        return R::Fail("version file has no integer formatVersion");
    if (fv->get<int64_t>() != kFormatVersion) {
        return R::Fail("version file formatVersion " + std::to_string(fv->get<int64_t>()) +
                       " is not supported");
    }
    VersionFile v;
    const std::string* name = str("packageName");
    const std::string* manifest = str("manifest");
    const std::string* sha = str("manifestSha256");
    if (!name || !IsSafeFileName(*name)) return R::Fail("version file has a missing or unsafe packageName");
    if (!manifest || !IsSafeFileName(*manifest))
        return R::Fail("version file has a missing or unsafe manifest name");
    if (!sha || !Sha256::IsHexDigest(*sha))
        return R::Fail("version file manifestSha256 is not a SHA-256 hex digest");
    auto rv = j.find("resourceVersion");
    // An unsigned value above the int64 range turns negative in get<int64_t>(), so the test below
    // zero rejects it too.
    if (rv == j.end() || !rv->is_number_integer() || rv->get<int64_t>() < 0 ||
        rv->get<int64_t>() > INT32_MAX) {
        return R::Fail("version file resourceVersion is not a non-negative 32-bit integer");
    }
    auto ms = j.find("manifestSize");
    // Negative numbers and fractions are not unsigned integers and fail here. Exactly 4294967296
    // still passes.
    if (ms == j.end() || !ms->is_number_unsigned() || ms->get<uint64_t>() > (1ull << 32)) {
        return R::Fail("version file manifestSize is not a size of at most 4 GiB");
    }
    v.packageName = *name;
    v.manifest = *manifest;
    v.manifestSha256 = *sha;
    v.resourceVersion = static_cast<int32_t>(rv->get<int64_t>());
    v.manifestSize = ms->get<uint64_t>();
    // An absent signature leaves the field empty, meaning unsigned. A present but empty one is an
    // error, so the two cases cannot be confused.
    if (auto sig = j.find("signature"); sig != j.end()) {
        if (!sig->is_string() || sig->get_ref<const std::string&>().empty()) {
            return R::Fail("version file signature is not a non-empty string");
        }
        v.signature = sig->get<std::string>();
    }
    return v;
}

}  // namespace Packages
