// Readers of the package formats refuse bad input with a clear error; the packer is
// deterministic.
#include <gtest/gtest.h>

#include <filesystem>

#include "PackagesFixture.h"
#include "packages/FileUtil.h"
#include "packages/formats/Ed25519.h"
#include "packages/formats/Location.h"
#include "packages/formats/Manifest.h"
#include "packages/formats/PackageFile.h"
#include "packages/formats/TagRules.h"
#include "packages/formats/VersionFile.h"
#include "packages/loading/AssetDecoder.h"
#include "packages/loading/Assets.h"

namespace PackagesTest {
namespace {
namespace fs = std::filesystem;
using namespace Packages;

// Small builders put manifest text together from JSON fragments, so a case can break one member
// and leave the rest valid. The parsers return either a value or an error, and the refusal tables
// look for a piece of the error's text, which shows that the input was refused for the intended
// reason. Accepted input is checked by a round trip through ToText, by offsets into the written
// bytes or by the decoded asset. The packer runs twice on one source and its output folders are
// compared.
const std::string kSha(64, 'a');

// Both arguments are pasted in as JSON text and have to bring their own array brackets.
std::string ManifestWith(const std::string& packages, const std::string& assets) {
    return R"({"format":"qov-manifest","formatVersion":1,"packageName":"P","resourceVersion":3,"packages":)" +
           packages + R"(,"assets":)" + assets + "}";
}
// The size is text so that a case can write a number no 64-bit integer holds. The extra text lands
// after the last member and has to start with a comma. kSha has the form of a SHA-256, 64 hex
// digits; it need not match any content, as the parser is given only the manifest text.
std::string Pkg(const std::string& name = "a.bundle", const std::string& extra = "",
                const std::string& size = "10") {
    return R"({"name":")" + name + R"(","size":)" + size + R"(,"sha256":")" + kSha +
           R"(","tags":["other"],"dependencies":[])" + extra + "}";
}
// The package argument is an index into the packages array: 0 is the first package, and 4 is out
// of range when there is only one.
std::string Asset(const std::string& location, const std::string& deps = "[]", int package = 0,
                  const std::string& size = "1") {
    return R"({"location":")" + location + R"(","type":"Text","package":)" + std::to_string(package) +
           R"(,"size":)" + size + R"(,"sha256":")" + kSha + R"(","tags":["other"],"dependencies":)" + deps +
           "}";
}

TEST(ManifestFormat, ValidManifestRoundTrips) {
    auto m = Manifest::Parse(
        ManifestWith("[" + Pkg() + "]", "[" + Asset("A/b") + "," + Asset("A/c", R"(["A/b"])") + "]"));
    ASSERT_TRUE(m) << m.Error();
    ASSERT_TRUE(m->FindAsset("A/c"));
    EXPECT_EQ(m->FindAsset("A/c")->dependencies[0], "A/b");
    auto again = Manifest::Parse(m->ToText());
    ASSERT_TRUE(again) << again.Error();
    // The two written texts are compared with each other and not with the input, whose spacing and
    // member order ToText need not keep.
    EXPECT_EQ(again->ToText(), m->ToText());
}

TEST(ManifestFormat, BadManifestsAreRefused) {
    // The size cases sit right at the limits. 9223372036854775808 is one more than a signed 64-bit
    // number holds; 9223372036854775807 fits alone, but adding 1 would overflow, so the total has
    // to be checked before or while summing. With a package of 10 bytes, one asset of 11 is too
    // large, and so are two of 6, which fit singly but make 12 together.
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"not json", "not a JSON object"},
        {R"({"format":"qov-manifest","formatVersion":2})", "formatVersion 2 is not supported"},
        {R"({"format":"other","formatVersion":1})", "format"},
        {ManifestWith("[" + Pkg("../x") + "]", "[]"), "unsafe name"},
        {ManifestWith("[" + Pkg() + "," + Pkg() + "]", "[]"), "duplicate name"},
        {ManifestWith("[" + Pkg("a.bundle", "").replace(0, 0, "") + "]", "[" + Asset("../up") + "]"), "'..'"},
        {ManifestWith("[" + Pkg() + "]", "[" + Asset("A/b", "[]", 4) + "]"), "not the index of a package"},
        {ManifestWith("[" + Pkg() + "]", "[" + Asset("A/b") + "," + Asset("A/b") + "]"), "twice"},
        {ManifestWith("[" + Pkg() + "]", "[" + Asset("A/b", R"(["A/none"])") + "]"), "unknown dependency"},
        {ManifestWith(
             "[" + std::string(R"({"name":"a","size":-1,"sha256":"x","tags":[],"dependencies":[]})") + "]",
             "[]"),
         "size"},
        // Sizes and totals must fit a signed 64-bit count of bytes.
        {ManifestWith("[" + Pkg("a", "", "9223372036854775808") + "]", "[]"), "size is too large"},
        {ManifestWith("[" + Pkg("a", "", "9223372036854775807") + "," + Pkg("b", "", "1") + "]", "[]"),
         "total size of the packages is too large"},
        {ManifestWith(
             "[" + Pkg("a", "", "9223372036854775807") + "," + Pkg("b", "", "9223372036854775807") + "]",
             "[]"),
         "total size of the packages is too large"},
        {ManifestWith("[" + Pkg() + "]", "[" + Asset("A/b", "[]", 0, "11") + "]"), "larger than its package"},
        {ManifestWith("[" + Pkg() + "]",
                      "[" + Asset("A/b", "[]", 0, "6") + "," + Asset("A/c", "[]", 0, "6") + "]"),
         "larger than its package"},
    };
    for (const Case& c : cases) {
        auto m = Manifest::Parse(c.text);
        ASSERT_FALSE(m) << c.text;
        EXPECT_NE(m.Error().find(c.error), std::string::npos) << m.Error() << " for " << c.text;
    }
}

TEST(VersionFormat, SignatureCoversEveryField) {
    auto [priv, pub] = Ed25519::GenerateKeyPair();
    VersionFile v;
    v.packageName = "DefaultPackage";
    v.resourceVersion = 5;
    v.manifest = "DefaultPackage_5.manifest";
    v.manifestSize = 99;
    v.manifestSha256 = kSha;
    // Signing comes after the other fields are filled, as the canonical text is built from them.
    // That text leaves the signature out: it has to be the same before the signature is set and
    // after parsing, or Verify below would fail.
    v.signature = Ed25519::Sign(priv, v.CanonicalText()).Value();
    auto parsed = VersionFile::Parse(v.ToText());
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_TRUE(Ed25519::Verify(pub, parsed->CanonicalText(), parsed->signature).Value());
    parsed->manifestSize = 100;
    EXPECT_FALSE(Ed25519::Verify(pub, parsed->CanonicalText(), parsed->signature).Value());
    // An unusable key makes Verify return an error, while a malformed signature under a good key
    // is an ordinary answer of false; hence Value() in the second check only.
    EXPECT_FALSE(Ed25519::Verify("not a key", v.CanonicalText(), v.signature));
    EXPECT_FALSE(Ed25519::Verify(pub, v.CanonicalText(), "@@@@").Value());
}

TEST(VersionFormat, BadVersionFilesAreRefused) {
    const std::pair<std::string, const char*> cases[] = {
        {"[]", "not a JSON object"},
        {R"({"format":"qov-version","formatVersion":1,"packageName":"P","resourceVersion":-1,"manifest":"m","manifestSize":1,"manifestSha256":")" +
             kSha + "\"}",
         "resourceVersion"},
        {R"({"format":"qov-version","formatVersion":1,"packageName":"P","resourceVersion":1,"manifest":"../m","manifestSize":1,"manifestSha256":")" +
             kSha + "\"}",
         "unsafe manifest"},
        {R"({"format":"qov-version","formatVersion":1,"packageName":"P","resourceVersion":1,"manifest":"m","manifestSize":1,"manifestSha256":"xyz"})",
         "SHA-256"},
        {R"({"format":"qov-version","formatVersion":1,"packageName":"P","resourceVersion":1,"manifest":"m","manifestSize":1,"manifestSha256":")" +
             kSha + R"(","signature":5})",
         "signature"},
    };
    for (const auto& [text, error] : cases) {
        auto v = VersionFile::Parse(text);
        ASSERT_FALSE(v) << text;
        EXPECT_NE(v.Error().find(error), std::string::npos) << v.Error();
    }
}

TEST(PackageFileFormat, IndexIsCheckedAgainstTheFile) {
    PackageFileWriter w;
    w.Add("A/one", AssetType::Text, "hello");
    w.Add("A/two", AssetType::Prefab, "{}");
    std::string bytes = w.Finish();
    auto index = PackageFileReader::ParseIndex(bytes, bytes.size());
    ASSERT_TRUE(index) << index.Error();
    ASSERT_EQ(index->size(), 2u);
    // Offsets count from the start of the file, so they index the whole byte string directly.
    EXPECT_EQ(bytes.substr(index.Value()[0].offset, index.Value()[0].size), "hello");

    std::string badMagic = bytes;
    badMagic[0] = 'X';
    EXPECT_NE(PackageFileReader::ParseIndex(badMagic, badMagic.size()).Error().find("magic"),
              std::string::npos);
    // The bytes are intact but the stated file size is 3 short, so an entry of the index reaches
    // past the end.
    EXPECT_NE(PackageFileReader::ParseIndex(bytes, bytes.size() - 3).Error().find("outside the file"),
              std::string::npos);
    std::string badVersion = bytes;
    // Byte 8 holds the low byte of the version number, which is why the error names version 9.
    badVersion[8] = 9;
    EXPECT_NE(PackageFileReader::ParseIndex(badVersion, badVersion.size()).Error().find("version 9"),
              std::string::npos);
    // Here the true file size is given but only 20 bytes are at hand, so the index itself is cut
    // off; that is a different error from an entry pointing outside the file.
    EXPECT_NE(PackageFileReader::ParseIndex(bytes.substr(0, 20), bytes.size()).Error().find("truncated"),
              std::string::npos);
}

TEST(LocationRules, OnlyPathsInsideTheRootPass) {
    for (const char* ok : {"TextAsset/Config/Hero", "Scene/Battle.scene", "Atlas/Cards/c01", "a"}) {
        EXPECT_TRUE(Location::IsValid(ok)) << ok;
    }
    // These are std::string because of the embedded zero byte: as a C string, "a\0b" would end
    // after "a", which is a valid location in the list above.
    for (const std::string& bad :
         {std::string(".."), std::string("a/../b"), std::string("/abs"), std::string("C:/x"),
          std::string("a\\b"), std::string("a//b"), std::string("./a"), std::string("a/"),
          std::string("a\0b", 3), std::string("")}) {
        EXPECT_FALSE(Location::IsValid(bad)) << bad;
    }
}

TEST(TagRulesFormat, FirstMatchWinsAndDefaultIsOther) {
    auto rules = TagRules::Parse(
        "format 1\n# c\ntag TextAsset/DLL/** buildin\ntag Scene/Level1* level1\ntag *.x top\n");
    ASSERT_TRUE(rules) << rules.Error();
    EXPECT_EQ(rules->TagFor("TextAsset/DLL/HotUpdateScripts.dll"), "buildin");
    EXPECT_EQ(rules->TagFor("Scene/Level1.scene"), "level1");
    EXPECT_EQ(rules->TagFor("Scene/Level2.scene"), "other");
    EXPECT_EQ(rules->TagFor("a.x"), "top");
    EXPECT_EQ(rules->TagFor("dir/a.x"), "other") << "* stays inside one segment";
    // The first text lacks the format line and the second uses an unknown keyword; both refuse the
    // whole text instead of skipping the line.
    EXPECT_FALSE(TagRules::Parse("tag a b\n"));
    EXPECT_FALSE(TagRules::Parse("format 1\nbundle a b\n"));
}

TEST(SpriteFormat, NinePatchBordersAreReadAndBadOnesRefused) {
    struct Case {
        const char* border;  // the "border" member, or empty for none
        const char* error;   // empty: read
        Engine::Vector4 expected;
    } cases[] = {
        {"", "", {}},
        {R"([2, 3, 4, 5])", "", {2, 3, 4, 5}},
        {R"([8, 0, 8, 0])", "", {8, 0, 8, 0}},
        {R"([9, 0, 8, 0])", "larger than the sprite", {}},
        {R"([0, -1, 0, 0])", "not negative", {}},
        {R"([1, 2, 3])", "[left, bottom, right, top]", {}},
        {R"("wide")", "[left, bottom, right, top]", {}},
        {R"([1, "2", 3, 4])", "numbers", {}},
    };
    for (const Case& c : cases) {
        // The sprite is 16 wide and 8 high. Left and right borders of 8 + 8 = 16 just fit, while 9
        // + 8 = 17 is refused.
        std::string json = R"({"texture": "Atlas/Cards", "x": 0, "y": 0, "w": 16, "h": 8)";
        if (*c.border) json += std::string(R"(, "border": )") + c.border;
        json += "}";
        auto decoded = Packages::AssetDecoder::Decode(Packages::AssetType::Sprite, "Atlas/Cards/x", json);
        if (*c.error) {
            ASSERT_FALSE(decoded.Ok()) << json;
            EXPECT_NE(decoded.Error().find(c.error), std::string::npos) << decoded.Error();
            continue;
        }
        ASSERT_TRUE(decoded.Ok()) << decoded.Error();
        // The cast is unchecked; it holds because Decode was asked for a Sprite.
        auto sprite = std::static_pointer_cast<Packages::SpriteAsset>(decoded.Value());
        EXPECT_EQ(sprite->border, c.expected) << json;
    }
}

TEST(Packer, SameInputGivesSameBytes) {
    auto dir = QovTest::MakeTempDir("qov-packer");
    PackerOptions options;
    options.sourceRoot = (QovTest::SampleDir() / "content" / "Assets" / "Bundles").string();
    options.rulesText = *FileUtil::ReadFile((QovTest::SampleDir() / "content" / "PackRules.txt").string());
    // Ed25519 signatures are deterministic, so one key signs the same text with the same bytes in
    // both runs. A new key for each run would make the outputs differ.
    options.privateKeyPem = TestKeys().privatePem;
    options.outputRoot = (dir / "a").string();
    auto a = Pack(options);
    options.outputRoot = (dir / "b").string();
    auto b = Pack(options);
    ASSERT_TRUE(a && b) << a.Error() << b.Error();
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(a->outputDir)) {
        auto other = fs::path(b->outputDir) / e.path().filename();
        EXPECT_EQ(FileUtil::ReadFile(e.path().string()), FileUtil::ReadFile(other.string())) << e.path();
        ++files;
    }
    // The folder holds the packages and two further files. The count also keeps an empty folder,
    // for which the loop compares nothing, from passing.
    EXPECT_EQ(files, a->packageCount + 2);
    EXPECT_TRUE(fs::path(a->outputDir).string().ends_with("mobile_release/1.0.0/Android"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace PackagesTest
