// Content checked against its manifest before any of it is used: a cache file altered or
// damaged on the device is evicted and fetched again (host mode), shipped packages that fail
// the check fail the initialisation (offline mode), and bytes altered during a run are never
// handed out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PackagesFixture.h"
#include "engine/TextAsset.h"
#include "packages/FileUtil.h"
#include "packages/PackageSystem.h"

namespace PackagesTest {
namespace {
namespace fs = std::filesystem;
using Packages::PackageSystem;

// The fixture finds the assembly's bytes inside a package file, so that a test can damage exactly
// the file holding them and then ask for the asset through LoadAssembly. The parameterised test
// damages the cache between a shutdown and the next start, another alters it while the system
// runs, and the last damages the packer's output before an offline start. PlanAll goes through
// version, manifest and plan in that order, and the plan's download count tells how many files the
// cache lacks.
constexpr const char* kAssembly = "TextAsset/DLL/HotUpdateScripts.dll";

class CacheIntegrityTest : public PackagesFixture {
public:
    std::string AssemblySource() const {
        return *Packages::FileUtil::ReadFile(
            (SourceCopy() / "TextAsset/DLL/HotUpdateScripts.dll.bytes").string());
    }
    // The file in `folder` holding the assembly's bytes.
    fs::path FileHoldingAssembly(const fs::path& folder) const {
        // The search relies on the package storing the asset as one unbroken run of its source
        // bytes; a compressed or encoded package would not be found.
        const std::string assembly = AssemblySource();
        for (const auto& e : fs::directory_iterator(folder)) {
            auto bytes = Packages::FileUtil::ReadFile(e.path().string());
            if (bytes && bytes->find(assembly) != std::string::npos) return e.path();
        }
        // ADD_FAILURE records the failure and goes on, since an ASSERT cannot be used in a
        // function that returns a value.
        ADD_FAILURE() << "no file in " << folder << " holds the assembly";
        return {};
    }
    // Changes one byte of the assembly inside the package file, keeping its length.
    void EditAssemblyInPlace(const fs::path& file) const {
        std::string bytes = *Packages::FileUtil::ReadFile(file.string());
        // Half the assembly's length past its start is inside the asset's data, away from the
        // package's index: found at 40 with 100 bytes, the edit falls at 90.
        const size_t at = bytes.find(AssemblySource()) + AssemblySource().size() / 2;
        // Flipping one bit is certain to change the byte, for example 0x41 to 0x61.
        bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string LoadAssembly() {
        auto text = PackageSystem::LoadAssetSyncAs<Engine::TextAsset>(kAssembly);
        return text ? std::string(text->bytes.begin(), text->bytes.end()) : std::string("<none>");
    }
    std::shared_ptr<Packages::PatchDownloader> PlanAll() {
        auto version = PackageSystem::UpdateStaticVersion(30);
        EXPECT_TRUE(Await(version));
        auto manifest = PackageSystem::UpdateManifest(version->ResourceVersion(), 30);
        EXPECT_TRUE(Await(manifest));
        return PackageSystem::CreatePatchDownloader({"buildin", "other", "level1"}, 10, 3);
    }
};

struct Damage {
    const char* name;
    std::function<void(CacheIntegrityTest&, const fs::path& file, const fs::path& otherFile)> apply;
};

class CacheDamageTest : public CacheIntegrityTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(CacheDamageTest, TheNextStartFetchesTheFileAgain) {
    Pack(1);
    InitHost();
    ASSERT_TRUE(UpdateAll()->Succeeded());
    const fs::path damaged = FileHoldingAssembly(m_cacheRoot / "files");
    fs::path other;
    for (const auto& e : fs::directory_iterator(m_cacheRoot / "files"))
        if (e.path() != damaged) other = e.path();
    // The damage is done while the system is down, so the check at the next start has to find it,
    // before any load.
    PackageSystem::Shutdown();
    GetParam().apply(*this, damaged, other);

    InitHost();
    EXPECT_TRUE(Log().Contains("is damaged")) << "the eviction is logged";
    EXPECT_NE(LoadAssembly(), AssemblySource()) << "the damaged bytes are never handed out";
    auto plan = PlanAll();
    // Exactly one: the plan has to know of the eviction without another restart, and the intact
    // files must not be fetched again.
    ASSERT_EQ(plan->TotalDownloadCount(), 1) << "the damaged file is planned again on this start";
    plan->BeginDownload();
    ASSERT_TRUE(Await(plan));
    ASSERT_TRUE(plan->Succeeded()) << plan->Error();
    EXPECT_EQ(LoadAssembly(), AssemblySource());
    EXPECT_TRUE(CacheFilesVerify());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CacheDamageTest,
    ::testing::Values(
        Damage{"SameLengthEditOfTheAssembly", [](CacheIntegrityTest& t, const fs::path& file,
                                                 const fs::path&) { t.EditAssemblyInPlace(file); }},
        Damage{"Truncated", [](CacheIntegrityTest&, const fs::path& file,
                               const fs::path&) { fs::resize_file(file, fs::file_size(file) / 2); }},
        Damage{"ReplacedByAnotherFile",
               [](CacheIntegrityTest&, const fs::path& file, const fs::path& other) {
                   // The copy is an intact package under the wrong name, so a look at its own
                   // structure would find nothing wrong. Without overwrite_existing, copy_file
                   // fails on a target that exists.
                   fs::copy_file(other, file, fs::copy_options::overwrite_existing);
               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CacheIntegrityTest, BytesAlteredDuringARunAreRefusedAndTheFileEvicted) {
    Pack(1);
    InitHost();
    ASSERT_TRUE(UpdateAll()->Succeeded());
    // The system keeps running, so the check at start has already passed and the load itself has
    // to notice the change.
    EditAssemblyInPlace(FileHoldingAssembly(m_cacheRoot / "files"));

    EXPECT_EQ(LoadAssembly(), "<none>");
    StepFrames(1);
    EXPECT_TRUE(Log().Contains("is damaged"));
    auto plan = PlanAll();
    EXPECT_EQ(plan->TotalDownloadCount(), 1) << "the next plan fetches the evicted file";
}

TEST_F(CacheIntegrityTest, DamagedShippedPackagesFailTheOfflineInitialisation) {
    auto report = Pack(1);
    EditAssemblyInPlace(FileHoldingAssembly(report.outputDir));
    Packages::InitializeParameters p;
    p.mode = Packages::EPlayMode::Offline;
    p.builtinRoot = report.outputDir;
    auto init = PackageSystem::Initialize(p);
    // Await only tells that the operation finished; whether it succeeded is asked separately
    // below.
    ASSERT_TRUE(Await(init));
    EXPECT_FALSE(init->Succeeded());
    EXPECT_TRUE(init->ContentDamaged());
    EXPECT_NE(init->Error().find("damaged"), std::string::npos) << init->Error();
    EXPECT_FALSE(PackageSystem::IsInitialized());
    EXPECT_EQ(LoadAssembly(), "<none>");
}

}  // namespace
}  // namespace PackagesTest
