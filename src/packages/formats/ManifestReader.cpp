// Manifest::Parse: a streaming (SAX) reader that fills the entries as the text is scanned,
// without building a JSON document first; big manifests parse in about half the time. It
// checks exactly what the format requires (docs/PACKAGES.md) and names the first problem.
// Sections: field and entry records; Reader (the SAX handler: document, entries, fields, the
// first problem named); the size checks; Manifest::Parse.
#include <nlohmann/json.hpp>

#include <optional>
#include <unordered_set>

#include "packages/formats/Location.h"
#include "packages/formats/Manifest.h"
#include "packages/formats/Sha256.h"
#include "packages/formats/VersionFile.h"

namespace Packages {
namespace {
// The limit applies to packages and assets separately, so a manifest may hold a million of each.
// FinishEntry tests it before appending, which makes entry 1,000,001 of a list the first one
// refused.
constexpr size_t kMaxEntries = 1'000'000;

// A scalar as read: absent, of the wrong type, or its value.
template <class T>
struct Field {
    // Stays false only when the key is missing; a value of the wrong kind sets it together with
    // wrongType.
    bool seen = false;
    bool wrongType = false;
    T value{};
    // Set and Wrong each overwrite both flags, so when a key is repeated the last value decides.
    void Set(T v) {
        seen = true;
        wrongType = false;
        value = std::move(v);
    }
    void Wrong() {
        seen = true;
        wrongType = true;
    }
    bool Ok() const { return seen && !wrongType; }
};

// A list of strings or unsigned numbers as read.
template <class T>
struct ListField {
    bool seen = false;
    bool bad = false;  // not an array, or an element of the wrong kind
    std::vector<T> items;
};

// Values stay raw until the entry's closing brace, because JSON keys may come in any order while
// FinishEntry checks them in a fixed one. Packages and assets share the record, but their
// dependencies differ in type (indexes and locations), hence the two lists.
struct RawEntry {
    Field<std::string> name, location, type, sha256;
    Field<uint64_t> size, package;
    ListField<std::string> tags;
    ListField<std::string> locationDeps;  // assets
    ListField<uint64_t> indexDeps;        // packages
};

// Works as a small state machine: the top of m_stack says which container is open and m_key which
// member is being read, and the value callbacks act on that pair. A container the format has no
// place for is not pushed; m_skip counts the depth inside it until it closes. Returning false from
// a callback ends the scan, while wrong types are mostly just recorded for FinishEntry and Parse
// to judge.
class Reader : public nlohmann::json_sax<nlohmann::ordered_json> {
public:
    // While a tag of a package is being read, the stack holds Top, PackageList, Entry, TagList.
    enum class Ctx { None, Top, PackageList, AssetList, Entry, TagList, DepList };

    // Entries are appended in text order, so a package's position here is the index that
    // dependencies and assets refer to.
    Manifest manifest;
    std::string error;
    Field<std::string> format, packageName;
    Field<int64_t> formatVersion, resourceVersion;
    bool sawPackages = false, sawAssets = false, topIsObject = false;
    std::vector<std::vector<uint64_t>> packageDeps;  // checked once the package count is known

    // An explicit null counts as present but of the wrong type, because a Value with no flag set
    // fits no field.
    bool null() override { return Scalar(Value{}); }
    bool boolean(bool) override { return Scalar(Value{}); }
    bool number_integer(number_integer_t v) override {
        Value x;
        x.isInt = true;
        x.i = v;
        return Scalar(x);
    }
    bool number_unsigned(number_unsigned_t v) override {
        Value x;
        // The parser reports negative integers through number_integer and the others here, so a
        // value from this callback suits signed and unsigned fields alike.
        x.isInt = x.isUnsigned = true;
        x.u = v;
        // Clamped so that large values do not turn negative: a resourceVersion of 2^63 becomes
        // INT64_MAX and then fails the 32-bit range check in Parse. Unsigned fields use u, which
        // stays exact.
        x.i = v > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(v);
        return Scalar(x);
    }
    bool number_float(number_float_t, const string_t&) override { return Scalar(Value{}); }
    bool string(string_t& v) override {
        Value x;
        x.isString = true;
        // Points at the parser's own string, so it must not be kept after this callback; fields
        // and lists move the text out.
        x.s = &v;
        return Scalar(x);
    }
    // JSON text cannot produce a binary value, but the interface declares this method pure
    // virtual.
    bool binary(binary_t&) override { return Scalar(Value{}); }

    bool start_object(std::size_t) override {
        // Inside a skipped value only the depth matters. For an unknown key holding {"a": [1]},
        // m_skip goes 1, 2, 1, 0, and reading then resumes in the enclosing container.
        if (m_skip) {
            return ++m_skip, true;
        }
        if (m_stack.empty()) {
            topIsObject = true;
            m_stack.push_back(Ctx::Top);
            return true;
        }
        Ctx c = m_stack.back();
        if (c == Ctx::PackageList || c == Ctx::AssetList) {
            // Start from an empty record, or a field missing from this entry would keep the value
            // of the previous one.
            m_entry = RawEntry{};
            m_inAssets = c == Ctx::AssetList;
            m_stack.push_back(Ctx::Entry);
            return true;
        }
        // An object belongs only at the top or in one of the two entry lists. Elsewhere it spoils
        // the field or list it stands in, or nothing if the key is unknown, and its content is
        // skipped.
        MarkWrong();
        m_skip = 1;
        return true;
    }
    bool end_object() override {
        if (m_skip) {
            return --m_skip, true;
        }
        // The stack cannot be empty here, since an object opened outside a skipped value always
        // pushed a context.
        Ctx c = m_stack.back();
        m_stack.pop_back();
        if (c == Ctx::Entry) {
            return FinishEntry();
        }
        return true;
    }
    bool start_array(std::size_t) override {
        if (m_skip) {
            return ++m_skip, true;
        }
        if (m_stack.empty()) {
            return Fail("manifest is not a JSON object");
        }
        Ctx c = m_stack.back();
        // Context is tested as well as key, so an array named "packages" inside an entry is
        // skipped like any unknown member.
        if (c == Ctx::Top && (m_key == "packages" || m_key == "assets")) {
            bool packages = m_key == "packages";
            (packages ? sawPackages : sawAssets) = true;
            m_stack.push_back(packages ? Ctx::PackageList : Ctx::AssetList);
            return true;
        }
        if (c == Ctx::Entry && (m_key == "tags" || m_key == "dependencies")) {
            if (m_key == "tags") {
                // Marked when the array opens, so an empty array counts as present.
                m_entry.tags.seen = true;
                m_stack.push_back(Ctx::TagList);
            } else {
                (m_inAssets ? m_entry.locationDeps.seen : m_entry.indexDeps.seen) = true;
                m_stack.push_back(Ctx::DepList);
            }
            return true;
        }
        if (c == Ctx::PackageList || c == Ctx::AssetList) {
            return EntryNotObject();
        }
        MarkWrong();
        m_skip = 1;
        return true;
    }
    bool end_array() override {
        if (m_skip) {
            return --m_skip, true;
        }
        m_stack.pop_back();
        return true;
    }
    bool key(string_t& k) override {
        if (!m_skip) {
            m_key = k;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // A syntax error gets the same text as a document that is not an object. Parse compares
        // against this exact text, so the copies must stay equal.
        return Fail("manifest is not a JSON object");
    }

private:
    struct Value {
        bool isInt = false, isUnsigned = false, isString = false;
        int64_t i = 0;
        uint64_t u = 0;
        string_t* s = nullptr;
    };

    bool Fail(std::string text) {
        if (error.empty()) {
            error = std::move(text);
        }
        return false;  // stops the scan
    }
    // An entry is appended only after passing its checks, so during FinishEntry the list size is
    // the index of the entry in hand: after two accepted packages the prefix is "manifest package
    // 2: ".
    std::string Where() const {
        return std::string(m_inAssets ? "manifest asset " : "manifest package ") +
               std::to_string(m_inAssets ? manifest.assets.size() : manifest.packages.size()) + ": ";
    }
    bool EntryNotObject() { return Fail(Where() + "not an object"); }

    // A structured value where a scalar (or a list) was expected.
    void MarkWrong() {
        if (m_stack.empty()) {
            return;
        }
        switch (m_stack.back()) {
            case Ctx::Top:
                if (m_key == "format") {
                    format.Wrong();
                }
                if (m_key == "formatVersion") {
                    formatVersion.Wrong();
                }
                if (m_key == "packageName") {
                    packageName.Wrong();
                }
                if (m_key == "resourceVersion") {
                    resourceVersion.Wrong();
                }
                if (m_key == "packages") {
                    sawPackages = false, m_listWrong = true;
                }
                if (m_key == "assets") {
                    sawAssets = false, m_listWrong = true;
                }
                break;
            case Ctx::Entry:
                // An empty Value has no type flag, so the scalar code marks the member named by
                // m_key as wrong.
                EntryScalar(Value{});
                break;
            case Ctx::TagList:
                // A nested array or object, as in [["x"]], spoils the list instead of being
                // flattened into it.
                m_entry.tags.bad = true;
                break;
            case Ctx::DepList:
                (m_inAssets ? m_entry.locationDeps.bad : m_entry.indexDeps.bad) = true;
                break;
            default:
                break;
        }
    }

    // All scalar callbacks end here. A wrong type is recorded and the scan goes on, but a bare
    // value in place of an entry, or as the whole document, ends it at once.
    bool Scalar(const Value& v) {
        if (m_skip) {
            return true;
        }
        if (m_stack.empty()) {
            return Fail("manifest is not a JSON object");
        }
        switch (m_stack.back()) {
            case Ctx::Top:
                TopScalar(v);
                return true;
            case Ctx::PackageList:
            case Ctx::AssetList:
                return EntryNotObject();
            case Ctx::Entry:
                EntryScalar(v);
                return true;
            case Ctx::TagList:
                // An empty string is not accepted as a tag and spoils the list like a wrong type.
                if (v.isString && !v.s->empty()) {
                    m_entry.tags.items.push_back(std::move(*v.s));
                } else {
                    m_entry.tags.bad = true;
                }
                return true;
            case Ctx::DepList:
                if (m_inAssets) {
                    // Only the type is checked here; FinishEntry validates the locations once the
                    // entry is complete.
                    if (v.isString) {
                        m_entry.locationDeps.items.push_back(std::move(*v.s));
                    } else {
                        m_entry.locationDeps.bad = true;
                    }
                } else if (v.isUnsigned) {
                    // The range cannot be judged yet, because a package may depend on one that
                    // comes later in the text.
                    m_entry.indexDeps.items.push_back(v.u);
                } else {
                    m_entry.indexDeps.bad = true;
                }
                return true;
            default:
                return true;
        }
    }

    void TopScalar(const Value& v) {
        auto str = [&](Field<std::string>& f) { v.isString ? f.Set(std::move(*v.s)) : f.Wrong(); };
        auto num = [&](Field<int64_t>& f) { v.isInt ? f.Set(v.i) : f.Wrong(); };
        // Keys not listed here fall through, so unknown top-level members are ignored.
        if (m_key == "format") {
            str(format);
        } else if (m_key == "formatVersion") {
            num(formatVersion);
        } else if (m_key == "packageName") {
            str(packageName);
        } else if (m_key == "resourceVersion") {
            num(resourceVersion);
        } else if (m_key == "packages" || m_key == "assets") {
            m_listWrong = true;
        }
    }

    void EntryScalar(const Value& v) {
        RawEntry& e = m_entry;
        auto str = [&](Field<std::string>& f) { v.isString ? f.Set(std::move(*v.s)) : f.Wrong(); };
        // Takes unsigned integers only: -1 arrives without isUnsigned and 2.0 with no flag at all,
        // so both are marked wrong.
        auto uns = [&](Field<uint64_t>& f) { v.isUnsigned ? f.Set(v.u) : f.Wrong(); };
        if (m_key == "name") {
            str(e.name);
        } else if (m_key == "location") {
            str(e.location);
        } else if (m_key == "type") {
            str(e.type);
        } else if (m_key == "sha256") {
            str(e.sha256);
        } else if (m_key == "size") {
            uns(e.size);
        } else if (m_key == "package") {
            uns(e.package);
        } else if (m_key == "tags") {
            e.tags.seen = e.tags.bad = true;
        } else if (m_key == "dependencies") {
            MarkDepsBad();
        }
    }
    void MarkDepsBad() {
        if (m_inAssets) {
            m_entry.locationDeps.seen = m_entry.locationDeps.bad = true;
        } else {
            m_entry.indexDeps.seen = m_entry.indexDeps.bad = true;
        }
    }

    // Runs at the closing brace of an entry, checks the raw record and moves it into the manifest.
    // Index ranges, size totals and asset lookups need the complete lists, so they wait for Parse.
    bool FinishEntry() {
        RawEntry& e = m_entry;
        std::string where = Where();
        if ((m_inAssets ? manifest.assets.size() : manifest.packages.size()) >= kMaxEntries) {
            return Fail("manifest has too many entries");
        }
        if (!m_inAssets) {
            PackageEntry p;
            if (!e.name.Ok() || !IsSafeFileName(e.name.value)) {
                return Fail(where + "missing or unsafe name");
            }
            if (!e.size.Ok()) {
                return Fail(where + "size is not an unsigned integer");
            }
            if (!e.sha256.Ok() || !Sha256::IsHexDigest(e.sha256.value)) {
                return Fail(where + "sha256 is not a SHA-256 hex digest");
            }
            if (!e.tags.seen || e.tags.bad) {
                return Fail(where + "tags is not an array of names");
            }
            if (!e.indexDeps.seen || e.indexDeps.bad) {
                return Fail(where + (e.indexDeps.seen ? "dependency is not the index of another package"
                                                      : "dependencies is not an array"));
            }
            // insert copies the name, which has to happen before the original is moved into the
            // package below.
            if (!m_names.insert(e.name.value).second) {
                return Fail(where + "duplicate name");
            }
            p.name = std::move(e.name.value);
            p.size = e.size.value;
            p.sha256 = std::move(e.sha256.value);
            p.tags = std::move(e.tags.items);
            // Appended in step with manifest.packages, so packageDeps[i] belongs to package i.
            packageDeps.push_back(std::move(e.indexDeps.items));
            manifest.packages.push_back(std::move(p));
            return true;
        }
        AssetEntry a;
        if (!e.location.Ok()) {
            return Fail(where + "location is not a string");
        }
        // Validate answers with the reason for refusal, and an empty string means the location is
        // valid.
        if (std::string why = Location::Validate(e.location.value); !why.empty()) {
            return Fail(where + why);
        }
        // Stays empty for a missing, mistyped or unrecognised type, so one test covers all three.
        std::optional<AssetType> t;
        if (e.type.Ok()) {
            t = AssetTypeFromName(e.type.value);
        }
        if (!t) {
            return Fail(where + "unknown type");
        }
        if (!e.package.Ok()) {
            return Fail(where + "package is not the index of a package");
        }
        if (!e.size.Ok()) {
            return Fail(where + "size is not an unsigned integer");
        }
        if (!e.sha256.Ok() || !Sha256::IsHexDigest(e.sha256.value)) {
            return Fail(where + "sha256 is not a SHA-256 hex digest");
        }
        if (!e.tags.seen || e.tags.bad) {
            return Fail(where + "tags is not an array of names");
        }
        if (!e.locationDeps.seen) {
            return Fail(where + "dependencies is not an array");
        }
        if (e.locationDeps.bad) {
            return Fail(where + "dependency is not a valid location");
        }
        for (const std::string& d : e.locationDeps.items) {
            if (!Location::IsValid(d)) {
                return Fail(where + "dependency is not a valid location");
            }
        }
        a.location = std::move(e.location.value);
        a.type = *t;
        // A plain cast would turn 4294967296 into 0, which looks like a real index; the clamp
        // keeps it large. The exact value goes to m_assetPackage at the same position, and Parse
        // checks that one.
        a.package = static_cast<uint32_t>(std::min<uint64_t>(e.package.value, UINT32_MAX));
        m_assetPackage.push_back(e.package.value);
        a.size = e.size.value;
        a.sha256 = std::move(e.sha256.value);
        a.tags = std::move(e.tags.items);
        a.dependencies = std::move(e.locationDeps.items);
        manifest.assets.push_back(std::move(a));
        return true;
    }

public:
    std::vector<uint64_t> m_assetPackage;  // package index as read, checked at the end
    // Never cleared, so one non-array value under "packages" or "assets" condemns the manifest
    // even if a proper array appears under the same key.
    bool m_listWrong = false;

private:
    std::vector<Ctx> m_stack;
    std::string m_key;
    // Depth inside a skipped value; 0 while the reader is following the document.
    int m_skip = 0;
    bool m_inAssets = false;
    RawEntry m_entry;
    std::unordered_set<std::string> m_names;
};

// Byte counts are reported as signed 64-bit values: every package size, the total of all
// packages (so any download plan's total fits) and the assets held by each package must fit,
// and a package's assets cannot hold more bytes than the package.
std::string CheckSizes(const Manifest& m) {
    constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
    uint64_t total = 0;
    for (size_t i = 0; i < m.packages.size(); ++i) {
        uint64_t size = m.packages[i].size;
        if (size > kMax) {
            return "manifest package " + std::to_string(i) + ": size is too large";
        }
        // Compared with the space left rather than with a sum. total never passes kMax, so the
        // subtraction cannot wrap.
        if (size > kMax - total) {
            return "manifest: the total size of the packages is too large";
        }
        total += size;
    }
    // The loop below uses a.package as an index without a bounds test, so Parse must have checked
    // those indexes before calling.
    std::vector<uint64_t> held(m.packages.size(), 0);
    for (size_t i = 0; i < m.assets.size(); ++i) {
        const AssetEntry& a = m.assets[i];
        // held never exceeds the package size, so this cannot wrap either. With a package of 100
        // bytes and assets of 60 and 30, the room left is 10: a third asset of 10 bytes passes and
        // one of 11 fails.
        uint64_t room = m.packages[a.package].size - held[a.package];
        if (a.size > room) {
            return "manifest asset " + std::to_string(i) + ": its bytes and those of the other assets of " +
                   "its package are larger than its package";
        }
        held[a.package] += a.size;
    }
    return {};
}

}  // namespace

// Scans the text once, then judges in stages: the format header, the scan's own error, the other
// top-level fields, and last the rules that need the complete lists. Later stages rely on earlier
// ones, so the order matters.
Result<Manifest> Manifest::Parse(std::string_view text) {
    using R = Result<Manifest>;
    Reader reader;
    bool scanned = nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &reader);
    // False for empty text, a bare scalar or an array. An object that breaks off later still gets
    // its header judged first.
    if (!reader.topIsObject) {
        return R::Fail("manifest is not a JSON object");
    }
    // Top-level checks come first, in the order the format lists the fields.
    if (!reader.format.Ok() || reader.format.value != kFormat) {
        // The scan may have stopped on broken JSON before reaching this field, so the syntax
        // problem is reported instead of a missing format.
        if (!scanned && reader.error == "manifest is not a JSON object") {
            return R::Fail(reader.error);
        }
        return R::Fail("manifest has no \"format\": \"qov-manifest\"");
    }
    if (!reader.formatVersion.Ok()) {
        if (!scanned && reader.error == "manifest is not a JSON object") {
            return R::Fail(reader.error);
        }
        return R::Fail("manifest has no integer formatVersion");
    }
    if (reader.formatVersion.value != kFormatVersion) {
        return R::Fail("manifest formatVersion " + std::to_string(reader.formatVersion.value) +
                       " is not supported");
    }
    // The header is right, so the error that stopped the scan is now the one to report.
    if (!scanned) {
        return R::Fail(reader.error.empty() ? "manifest is not a JSON object" : reader.error);
    }
    if (!reader.packageName.Ok() || !IsSafeFileName(reader.packageName.value)) {
        return R::Fail("manifest has a missing or unsafe packageName");
    }
    // This range makes the cast to int32_t below lossless.
    if (!reader.resourceVersion.Ok() || reader.resourceVersion.value < 0 ||
        reader.resourceVersion.value > INT32_MAX) {
        return R::Fail("manifest resourceVersion is not a non-negative 32-bit integer");
    }
    // The saw flags are set only by arrays, and an empty array is enough.
    if (!reader.sawPackages || !reader.sawAssets || reader.m_listWrong) {
        return R::Fail("manifest needs the arrays \"packages\" and \"assets\"");
    }
    // Only the manifest leaves the reader; packageDeps and m_assetPackage stay there and still
    // match it by position.
    Manifest m = std::move(reader.manifest);
    m.packageName = reader.packageName.value;
    m.resourceVersion = static_cast<int32_t>(reader.resourceVersion.value);
    // All packages are known now, so forward references can be checked. With three packages,
    // package 1 may name 0 or 2, but not itself or 3.
    for (size_t i = 0; i < m.packages.size(); ++i) {
        for (uint64_t d : reader.packageDeps[i]) {
            if (d >= m.packages.size() || d == i) {
                return R::Fail("manifest package " + std::to_string(i) +
                               ": dependency is not the index of another package");
            }
            m.packages[i].dependencies.push_back(static_cast<uint32_t>(d));
        }
    }
    // Has to pass before CheckSizes, which indexes the packages with these values.
    for (size_t i = 0; i < m.assets.size(); ++i) {
        if (reader.m_assetPackage[i] >= m.packages.size()) {
            return R::Fail("manifest asset " + std::to_string(i) + ": package is not the index of a package");
        }
    }
    if (std::string why = CheckSizes(m); !why.empty()) {
        return R::Fail(why);
    }
    // Runs before the loop below, which looks assets up with FindAsset; a non-empty answer ends
    // the parse.
    if (std::string why = m.BuildIndex(); !why.empty()) {
        return R::Fail(why);
    }
    // Left until the end because an asset may depend on one listed after it.
    for (const AssetEntry& a : m.assets) {
        for (const std::string& d : a.dependencies) {
            if (!m.FindAsset(d)) {
                return R::Fail("manifest asset " + a.location + ": unknown dependency " + d);
            }
        }
    }
    return m;
}

}  // namespace Packages
