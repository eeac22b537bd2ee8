// The whole patch flow against real nginx serving the packed content, including a resume.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "NginxProcess.h"
#include "PackagesFixture.h"
#include "engine/TextAsset.h"
#include "packages/FileUtil.h"
#include "packages/formats/Manifest.h"

namespace PackagesTest {
namespace {
namespace fs = std::filesystem;
using Packages::PackageSystem;

class NginxTest : public PackagesFixture {};

TEST_F(NginxTest, PatchFlowAgainstNginxWithResume) {
    if (!Tools::NginxProcess::Installed()) GTEST_SKIP() << "nginx is not installed (/usr/sbin/nginx)";
    auto report = Pack(1);
    Tools::NginxProcess nginx(m_serverRoot.string(), (DataDir() / "nginx").string());
    ASSERT_TRUE(nginx.Running()) << nginx.StartError();

    // Half of the biggest package is already staged, as if an earlier run stopped there.
    auto manifest = Packages::Manifest::Parse(*Packages::FileUtil::ReadFile(report.manifestFile));
    // The dereference of ReadFile needs the file to exist, which holds because Pack has just
    // written it. The assert then stops the test before packages[0] is read.
    ASSERT_TRUE(manifest);
    const Packages::PackageEntry* biggest = &manifest->packages[0];
    for (const auto& p : manifest->packages) {
        // On equal sizes the earlier package stays chosen. The pointer stays valid because the
        // manifest is not changed afterwards.
        if (p.size > biggest->size) biggest = &p;
    }
    std::string bytes = *Packages::FileUtil::ReadFile((fs::path(report.outputDir) / biggest->name).string());
    fs::create_directories(m_cacheRoot / "staging");
    // A partial file is found again by its content hash plus ".part", not by the package name. The
    // temporary stream closes at the end of the statement, so the bytes are in the file before
    // InitHost runs.
    std::ofstream(m_cacheRoot / "staging" / (biggest->sha256 + ".part"), std::ios::binary)
        << bytes.substr(0, bytes.size() / 2);

    // nginx serves the same folder as the fixture's own server, so only the host part differs from
    // HostUrl().
    InitHost(nginx.BaseUrl() + "/mobile_release/1.0.0/Android");
    auto downloader = UpdateAll();
    ASSERT_TRUE(downloader->Succeeded()) << downloader->Error();
    // The half-staged package still counts as a download, so the total equals the number of packed
    // packages.
    EXPECT_EQ(downloader->TotalDownloadCount(), static_cast<int>(report.packageCount));
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), 1);
    EXPECT_EQ(CachedFileCount(), report.packageCount);
    EXPECT_TRUE(CacheFilesVerify());
    std::string log = nginx.AccessLog();
    // For a package of 1001 bytes, 1001 / 2 = 500 bytes are staged and the log must hold "206
    // bytes=500-". A download begun again from zero would not match.
    EXPECT_NE(log.find(biggest->name + " HTTP/1.1 206 bytes=" + std::to_string(bytes.size() / 2) + "-"),
              std::string::npos)
        << log;
    auto hero = PackageSystem::LoadAssetSyncAs<Engine::TextAsset>("TextAsset/Config/Hero");
    ASSERT_TRUE(hero);
    EXPECT_NE(hero->text().find("Knight"), std::string::npos);
}

size_t ThreadCount() {
    std::error_code ec;
    size_t n = 0;
    // A folder that cannot be opened gives the end iterator, so the count is then 0.
    for (auto it = fs::directory_iterator("/proc/self/task", ec); !ec && it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

// The package system downloads on the process's HTTP loop, one commit thread and its loader
// thread: three threads, however many files run at once.
TEST_F(NginxTest, DownloadsAddThreeThreadsAtMost) {
    if (!Tools::NginxProcess::Installed()) GTEST_SKIP() << "nginx is not installed (/usr/sbin/nginx)";
    auto report = Pack(1);
    Tools::NginxProcess nginx(m_serverRoot.string(), (DataDir() / "nginx").string());
    ASSERT_TRUE(nginx.Running()) << nginx.StartError();
    // Counted after nginx and the fixture's server are up but before InitHost, so their threads
    // are not charged to the package system.
    const size_t before = ThreadCount();
    size_t peak = before;
    InitHost(nginx.BaseUrl() + "/mobile_release/1.0.0/Android");
    auto version = PackageSystem::UpdateStaticVersion(30);
    ASSERT_TRUE(Await(version));
    auto manifest = PackageSystem::UpdateManifest(version->ResourceVersion(), 30);
    ASSERT_TRUE(Await(manifest));
    auto downloader = PackageSystem::CreatePatchDownloader({}, 10, 3);
    // With a single file, one thread per download would also stay within the limit.
    ASSERT_GT(downloader->TotalDownloadCount(), 1);
    downloader->BeginDownload();
    ASSERT_TRUE(PumpUntil([&] {
        // Sampled once per poll, so a thread that starts and ends between two polls is missed.
        peak = std::max(peak, ThreadCount());
        return downloader->IsDone();
    }));
    ASSERT_TRUE(downloader->Succeeded()) << downloader->Error();
    EXPECT_GT(peak, before);
    EXPECT_LE(peak, before + 3);
}

}  // namespace
}  // namespace PackagesTest
