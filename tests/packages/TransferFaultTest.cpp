// Misbehaving servers: every fault ends either in a verified file or in a failure that leaves
// nothing unverified in the cache and the previous version active.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "PackagesFixture.h"
#include "packages/FileUtil.h"
#include "packages/PackageSystem.h"
#include "packages/formats/Ed25519.h"
#include "packages/formats/Manifest.h"
#include "packages/formats/PackageFile.h"
#include "packages/formats/Sha256.h"
#include "packages/formats/VersionFile.h"

namespace PackagesTest {
namespace {
namespace fs = std::filesystem;
using ContentServer::Fault;
using Packages::PackageSystem;

struct TransferCase {
    const char* name;
    // Without a value the second run meets a well-behaved server and tests the plain resume.
    std::optional<Fault> fault;  // applied after a first, truncated attempt left a partial file
    // How many requests the fault spoils; the cases use -1 where it has to outlast all retries.
    int count;
    // Passed to UpdateAll for the second run only. A case that should recover needs at least as
    // many retries as failing answers.
    int retries;
    bool succeeds;
    const char* errorText;  // part of the error when it fails
};

class TransferFaultTest : public PackagesFixture, public ::testing::WithParamInterface<TransferCase> {};

// Two runs against one cache: the first leaves a partial audio package behind, the second starts
// from it under the case's fault.
TEST_P(TransferFaultTest, EndsVerifiedOrCleanlyFailed) {
    const TransferCase& c = GetParam();
    auto report = Pack(1);
    InitHost();
    // libcurl sees a stall only once the first bytes have left its ~5 s speed window and the
    // rate stayed low for the limit's 2 s (about 7 s in all): the server stalls far longer, so
    // that a loaded machine never sees it close the connection first.
    m_server->SetStallSeconds(30);
    // A first attempt at the audio package stops half way: its staging file holds a prefix.
    m_server->AddFault({"audio_", Fault::TruncateBody, 1});
    // Zero retries, because a retry would meet the server after its single truncation, finish the
    // package and leave nothing to resume.
    auto first = UpdateAll(0);
    ASSERT_FALSE(first->Succeeded());
    size_t partials = 0;
    for (const auto& e : fs::directory_iterator(m_cacheRoot / "staging"))
        partials += e.path().extension() == ".part";
    // Without a partial file the second run would start from zero and the case would prove nothing
    // about resuming.
    ASSERT_GE(partials, 1u);

    m_server->ClearFaults();
    if (c.fault) m_server->AddFault({"audio_", *c.fault, c.count});
    // The log also holds the first run's requests; the search below has to skip them.
    size_t logStart = m_server->RequestLog().size();
    auto second = UpdateAll(c.retries);
    EXPECT_EQ(second->Succeeded(), c.succeeds) << second->Error();
    EXPECT_TRUE(CacheFilesVerify());
    if (c.succeeds) {
        EXPECT_EQ(PackageSystem::ActiveResourceVersion(), 1);
        // Packages committed by the first run stay in the cache and count here, along with those
        // the second run fetched.
        EXPECT_EQ(CachedFileCount(), report.packageCount);
    } else {
        // Neither run completed, so no version was ever activated and the value is still -1.
        EXPECT_EQ(PackageSystem::ActiveResourceVersion(), -1);
        // Packages without a fault may have been committed, so the cache need not be empty; it
        // just cannot be complete.
        EXPECT_LT(CachedFileCount(), report.packageCount);
        EXPECT_NE(second->Error().find(c.errorText), std::string::npos) << second->Error();
    }
    // The first request of the second run resumes where the staging file ends.
    auto log = m_server->RequestLog();
    // Just the first audio request decides, since a later retry may rightly ask for the whole
    // file. The check is for the presence of a Range header, not for its offset.
    bool resumed = false;
    for (size_t i = logStart; i < log.size(); ++i) {
        if (log[i].find("audio_") != std::string::npos) {
            resumed = log[i].find("Range: bytes=") != std::string::npos;
            break;
        }
    }
    EXPECT_TRUE(resumed);
}

// The counts decide the outcome. Two server errors with 3 retries leave the third attempt to
// succeed; two truncations with 2 retries also leave a third, and last, attempt. Wrong bytes
// without a limit spoil the first attempt and both retries, so the run fails on the hash. The text
// "imeout" leaves out the first letter so that it matches either capitalisation.
INSTANTIATE_TEST_SUITE_P(
    Faults, TransferFaultTest,
    ::testing::Values(TransferCase{"ResumeAfterTruncation", std::nullopt, 0, 0, true, ""},
                      TransferCase{"RangeIgnored", Fault::IgnoreRange, -1, 0, true, ""},
                      TransferCase{"Answer416", Fault::Answer416, 1, 1, true, ""},
                      TransferCase{"Answer416Always", Fault::Answer416, -1, 0, false, "416"},
                      TransferCase{"FileChangedDuringResume", Fault::ChangeOnResume, 1, 1, true, ""},
                      TransferCase{"TruncatedAgainThenResumed", Fault::TruncateBody, 2, 2, true, ""},
                      TransferCase{"WrongBytes", Fault::WrongBytes, -1, 2, false, "SHA-256"},
                      TransferCase{"Stall", Fault::Stall, -1, 0, false, "imeout"},
                      TransferCase{"ServerErrorsThenSuccess", Fault::ServerError, 2, 3, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
    const char* name;
    // Changes the published version file in place, after the client has already installed version
    // 2 from it.
    std::function<void(const fs::path& versionFile)> tamper;
    const char* errorText;
};

class VersionFaultTest : public PackagesFixture, public ::testing::WithParamInterface<VersionCase> {};

std::string VersionPath(const Packages::PackerReport& r) {
    return r.versionFile;
}

TEST_P(VersionFaultTest, RefusedAndPreviousVersionStays) {
    const VersionCase& c = GetParam();
    // Version 2 rather than 1 leaves room for a lower number, which the rollback case needs.
    auto v2 = Pack(2);
    InitHost();
    // The good version has to be active before the tampering; otherwise there would be no previous
    // version to keep.
    ASSERT_TRUE(UpdateAll()->Succeeded());
    ASSERT_EQ(PackageSystem::ActiveResourceVersion(), 2);
    c.tamper(VersionPath(v2));
    auto version = PackageSystem::UpdateStaticVersion(30);
    ASSERT_TRUE(Await(version));
    EXPECT_FALSE(version->Succeeded());
    EXPECT_NE(version->Error().find(c.errorText), std::string::npos) << version->Error();
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), 2);
    // Loading an asset shows that the old version is still usable, not merely still reported as
    // active.
    EXPECT_TRUE(PackageSystem::LoadAssetSync("TextAsset/Config/Hero").AssetObject());
}

// Value() is taken without a check, so this is for files that are known to parse, such as one Pack
// has just written.
Packages::VersionFile ReadVersion(const fs::path& path) {
    return Packages::VersionFile::Parse(*Packages::FileUtil::ReadFile(path.string())).Value();
}
void WriteText(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the server's next answer already
    // carries the new text.
    std::ofstream(path, std::ios::binary) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, VersionFaultTest,
    ::testing::Values(VersionCase{"Unsigned",
                                  [](const fs::path& p) {
                                      auto v = ReadVersion(p);
                                      // The rest of the file stays valid, so the missing signature
                                      // is the one reason left to refuse it.
                                      v.signature.clear();
                                      WriteText(p, v.ToText());
                                  },
                                  "not signed"},
                      VersionCase{"SignedWithAnotherKey",
                                  [](const fs::path& p) {
                                      auto v = ReadVersion(p);
                                      auto other = Packages::Ed25519::GenerateKeyPair();
                                      // This is a well-formed signature of exactly this text, made
                                      // with a key the client does not hold. It shows that the
                                      // client checks against its configured key and not just for
                                      // a consistent signature.
                                      v.signature =
                                          Packages::Ed25519::Sign(other.first, v.CanonicalText()).Value();
                                      WriteText(p, v.ToText());
                                  },
                                  "signature does not match"},
                      VersionCase{"TamperedAfterSigning",
                                  [](const fs::path& p) {
                                      auto v = ReadVersion(p);
                                      // The signature still belongs to the text with version 2.
                                      // The new number is higher than 2, so the rule against older
                                      // versions cannot be what refuses it.
                                      v.resourceVersion = 7;
                                      WriteText(p, v.ToText());
                                  },
                                  "signature does not match"},
                      VersionCase{
                          "OlderThanTrusted",
                          [](const fs::path& p) {
                              auto v = ReadVersion(p);
                              v.resourceVersion = 1;
                              // Signed again with the key the client trusts, so the signature
                              // passes and the comparison of 1 with the trusted 2 has to refuse
                              // it. This is the replay of an old but genuine release.
                              v.signature =
                                  Packages::Ed25519::Sign(TestKeys().privatePem, v.CanonicalText()).Value();
                              WriteText(p, v.ToText());
                          },
                          "older than the trusted version 2"},
                      VersionCase{"NotJson", [](const fs::path& p) { WriteText(p, "<html>oops</html>"); },
                                  "not a JSON object"},
                      VersionCase{"FutureFormat",
                                  [](const fs::path& p) {
                                      // The format name is right and there is no signature, so the
                                      // expected error also shows that the format number is
                                      // checked before the signature.
                                      WriteText(p, "{\"format\":\"qov-version\",\"formatVersion\":2}");
                                  },
                                  "formatVersion 2 is not supported"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackagesFixture, ManifestThatDoesNotMatchTheVersionFileIsRefused) {
    auto report = Pack(1);
    InitHost();
    std::string text = *Packages::FileUtil::ReadFile(report.manifestFile);
    // Swapping one character keeps the length, so a size check alone would not notice. The choice
    // between 'a' and 'b' makes sure the character really changes: an 'a' becomes 'b', anything
    // else becomes 'a'.
    text[text.size() / 2] = text[text.size() / 2] == 'a' ? 'b' : 'a';
    WriteText(report.manifestFile, text);
    auto version = PackageSystem::UpdateStaticVersion(30);
    ASSERT_TRUE(Await(version));
    // The version file was left alone, so its number can be used here; it is the manifest fetched
    // for it that no longer has the hash it states.
    auto manifest = PackageSystem::UpdateManifest(version->ResourceVersion(), 30);
    ASSERT_TRUE(Await(manifest));
    EXPECT_FALSE(manifest->Succeeded());
    // The changed character may also have broken the manifest's syntax, so an error about the hash
    // means the hash was checked before the text was parsed.
    EXPECT_NE(manifest->Error().find("SHA-256"), std::string::npos) << manifest->Error();
}

// A package whose bytes match the manifest's hash but whose index is broken: the publisher
// made it so (hash and signature are right), and it must not enter the cache.
struct LayoutCase {
    const char* name;
    // Gets the original bytes and a reader open on them, and returns the complete bytes of the
    // replacement file.
    std::function<std::string(const std::string& bytes, const Packages::PackageFileReader& reader)> rewrite;
    const char* error;
};

class PackageLayoutTest : public PackagesFixture, public ::testing::WithParamInterface<LayoutCase> {};

// Each published file vouches for the one below it, so the change is carried upwards: package,
// then manifest, then version file, then signature. A step left out would get the download refused
// for a wrong hash or signature before the package index is looked at.
TEST_P(PackageLayoutTest, BrokenPackageIndexIsNeverCommitted) {
    auto report = Pack(1);
    auto manifest = Packages::Manifest::Parse(*Packages::FileUtil::ReadFile(report.manifestFile));
    ASSERT_TRUE(manifest);
    // Rewrite the first package that holds assets, and publish it under its new hash.
    size_t index = 0;
    // An asset names its package by position in the list. If package 0 holds no assets and package
    // 1 does, the loop stops at 1; if none does, it runs to the end and the assert below stops the
    // test.
    while (index < manifest->packages.size() &&
           std::none_of(manifest->assets.begin(), manifest->assets.end(),
                        [&](const auto& a) { return a.package == index; }))
        ++index;
    ASSERT_LT(index, manifest->packages.size());
    // A reference into the manifest, so the new hash and size set below end up in the text written
    // from it.
    Packages::PackageEntry& package = manifest->packages[index];
    fs::path dir(report.outputDir);
    std::string path = (dir / package.name).string();
    auto reader = Packages::PackageFileReader::Open(path);
    ASSERT_TRUE(reader) << reader.Error();
    // The replacement is computed in full before the file is overwritten, because the reader still
    // needs the original contents.
    std::string bytes = GetParam().rewrite(*Packages::FileUtil::ReadFile(path), *reader.Value());
    package.sha256 = Packages::Sha256::OfBytes(bytes);
    package.size = bytes.size();
    // The file keeps its name; what changes in the manifest is the hash and size.
    WriteText((dir / package.name).string(), bytes);
    // An empty result is taken as success, so the edited manifest is still consistent in itself.
    ASSERT_TRUE(manifest->BuildIndex().empty());
    // The same string is written, measured and hashed, so the version file describes exactly the
    // published bytes.
    std::string manifestText = manifest->ToText();
    WriteText(report.manifestFile, manifestText);
    auto version = Packages::VersionFile::Parse(*Packages::FileUtil::ReadFile(report.versionFile));
    ASSERT_TRUE(version);
    version->manifestSize = manifestText.size();
    version->manifestSha256 = Packages::Sha256::OfBytes(manifestText);
    // Signing comes last, since the signature has to cover the new manifest size and hash.
    version->signature = Packages::Ed25519::Sign(TestKeys().privatePem, version->CanonicalText()).Value();
    WriteText(report.versionFile, version->ToText());

    InitHost();
    auto downloader = UpdateAll(1);
    EXPECT_FALSE(downloader->Succeeded());
    EXPECT_NE(downloader->Error().find(GetParam().error), std::string::npos) << downloader->Error();
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), -1);
    // Cached files are named by their hash, so this looks for the broken package itself and not
    // just for a smaller file count.
    EXPECT_FALSE(fs::exists(m_cacheRoot / "files" / package.sha256));
    EXPECT_LT(CachedFileCount(), report.packageCount);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PackageLayoutTest,
    ::testing::Values(LayoutCase{"EntryOutsideTheFile",
                                 [](const std::string& bytes, const Packages::PackageFileReader& reader) {
                                     // The first entry's offset (after magic, version, count, location
                                     // length, location and type) points past the end.
                                     std::string out = bytes;
                                     // For a location of 20 characters this is 8 + 4 + 4 + 2 + 20
                                     // + 1 = 39. front() needs an entry, which the choice of a
                                     // package with assets provides.
                                     size_t at = 8 + 4 + 4 + 2 + reader.Entries().front().location.size() + 1;
                                     // In a file of 1000 bytes the entry would start at 2000. The
                                     // file's own length does not change.
                                     uint64_t far = out.size() * 2;
                                     // Copied bytewise because the position depends on the
                                     // location's length and need not be aligned for a 64-bit
                                     // value.
                                     std::memcpy(out.data() + at, &far, sizeof far);
                                     return out;
                                 },
                                 "the package file is malformed"},
                      LayoutCase{"AssetMissingFromTheIndex",
                                 [](const std::string&, const Packages::PackageFileReader& reader) {
                                     // Well formed, but one asset of the manifest is left out:
                                     // its bytes stay under another location, so the package
                                     // keeps the size that the manifest's assets need.
                                     Packages::PackageFileWriter writer;
                                     for (size_t i = 0; i < reader.Entries().size(); ++i) {
                                         const auto& e = reader.Entries()[i];
                                         // Only entry 0 gets another name; types and contents are
                                         // carried over. The file parses correctly, so the refusal
                                         // has to come from comparing its index with the
                                         // manifest's assets.
                                         writer.Add(i == 0 ? std::string("Other/Stand-in") : e.location,
                                                    e.type, reader.Read(e).Value());
                                     }
                                     return writer.Finish();
                                 },
                                 "the package file lacks"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackagesFixture, HostModeNeedsAUsablePublicKey) {
    // Packed without a signature, so the offline start below also shows that this mode does not
    // ask for one.
    auto report = Pack(1, {}, false);
    struct Case {
        const char* key;
        const char* error;
    } cases[] = {
        {"", "host mode needs the public key"},
        {"-----BEGIN PUBLIC KEY-----\nnot a key\n-----END PUBLIC KEY-----\n", "public key is unusable"},
    };
    for (const Case& c : cases) {
        auto p = HostParameters();
        p.publicKeyPem = c.key;
        auto init = PackageSystem::Initialize(p);
        // Checked without stepping a frame: a bad key is rejected within the Initialize call
        // itself.
        ASSERT_TRUE(init->IsDone()) << "refused at once";
        EXPECT_FALSE(init->Succeeded());
        EXPECT_NE(init->Error().find(c.error), std::string::npos) << init->Error();
        // A refused start leaves nothing behind, so the next case can call Initialize without a
        // Shutdown.
        EXPECT_FALSE(PackageSystem::IsInitialized());
    }
    // The other modes read shipped content and need no key.
    Packages::InitializeParameters offline;
    offline.mode = Packages::EPlayMode::Offline;
    // Offline mode reads the packed output directly from disk, with no server address set.
    offline.builtinRoot = report.outputDir;
    auto init = PackageSystem::Initialize(offline);
    ASSERT_TRUE(Await(init));
    EXPECT_TRUE(init->Succeeded()) << init->Error();
    // The offline start succeeded, so it has to be ended before another mode is started. The
    // development start below is ended by TearDown.
    PackageSystem::Shutdown();
    Packages::InitializeParameters development;
    development.mode = Packages::EPlayMode::Development;
    // Points at the unpacked sample content, not at the output of Pack.
    development.developmentRoot = (QovTest::SampleDir() / "content").string();
    init = PackageSystem::Initialize(development);
    ASSERT_TRUE(Await(init));
    EXPECT_TRUE(init->Succeeded()) << init->Error();
}

TEST_F(PackagesFixture, UnreachableServerFailsTheVersionRequest) {
    Pack(1);
    // Nothing is expected to listen on port 1. InitHost still has to succeed, which shows that
    // starting host mode does not contact the server; the first request is the one that fails.
    InitHost("http://127.0.0.1:1/none");
    // The 5 second limit is well below Await's 20, so the request ends by itself before the wait
    // gives up.
    auto version = PackageSystem::UpdateStaticVersion(5);
    ASSERT_TRUE(Await(version));
    EXPECT_FALSE(version->Succeeded());
    EXPECT_NE(version->Error().find("version request failed"), std::string::npos) << version->Error();
}

}  // namespace
}  // namespace PackagesTest
