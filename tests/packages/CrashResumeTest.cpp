// A client killed between writing, flushing, renaming and recording a file: the next start
// finds a consistent cache (every file verifies, nothing half-made is active) and resumes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "PackagesFixture.h"
#include "engine/Runtime.h"
#include "packages/FileUtil.h"
#include "packages/PackageSystem.h"
#include "packages/TestHooks.h"
#include "packages/device/HttpWorker.h"

// Runs this test executable a second time as a child that downloads packages until a crash point
// kills it with SIGKILL, then opens the same cache directory in the parent and finishes the
// update. The parent hands the child its crash point, server, cache and key through one
// environment variable, and a gtest filter picks the child's test. The parent waits for the child
// to die before it touches the cache, so the two never use it at once. What the child left on disk
// is the only state carried over.
extern char** environ;

namespace PackagesTest {
namespace {
using Packages::PackageSystem;
using Packages::TestHooks::CrashPoint;

// The parent sets this variable and the child reads it. In an ordinary run of all tests it is
// absent, and the child test skips itself.
constexpr const char* kChildVariable = "QOV_PACKAGES_CRASH_CHILD";

// Runs only as the child of CrashResumeTest: "<point>|<host url>|<cache root>|<public key file>".
TEST(PackagesCrashChild, UpdateUntilKilled) {
    const char* childSetup = std::getenv(kChildVariable);
    if (!childSetup) GTEST_SKIP() << "runs only as the child process of the crash tests";
    std::vector<std::string> parts;
    std::stringstream in(childSetup);
    for (std::string part; std::getline(in, part, '|');)
        parts.push_back(part);
    ASSERT_EQ(parts.size(), 4u);
    Engine::Runtime::ResetForTests();
    Packages::InitializeParameters p;
    p.mode = Packages::EPlayMode::Host;
    p.hostServer = parts[1];
    p.cacheRoot = parts[2];
    p.publicKeyPem = *Packages::FileUtil::ReadFile(parts[3]);
    auto step = [](const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            Engine::Runtime::Step(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    auto init = PackageSystem::Initialize(p);
    step([&] { return init->IsDone(); });
    auto version = PackageSystem::UpdateStaticVersion(30);
    step([&] { return version->IsDone(); });
    auto manifest = PackageSystem::UpdateManifest(version->ResourceVersion(), 30);
    step([&] { return manifest->IsDone(); });
    auto point = static_cast<CrashPoint>(std::atoi(parts[0].c_str()));
    int concurrent = 1;
    if (point == CrashPoint::MidBatch) {
        // Commits wait for three verified files; the second rename of that batch kills.
        Packages::HttpWorker::SetCommitBatchForTests(3);
        Packages::TestHooks::SetCrashPoint(point, 1);
        concurrent = 10;
    } else if (point == CrashPoint::PartlyStaged) {
        // The first file written in more than one piece (at least the font, bigger than one
        // block) is killed with only its start staged.
        Packages::TestHooks::SetCrashPoint(point, 1);
    } else {
        // The second file reaching the point kills the process (one transfer at a time).
        Packages::TestHooks::SetCrashPoint(point, 2);
    }
    auto downloader = PackageSystem::CreatePatchDownloader({"buildin", "other", "level1"}, concurrent, 3);
    downloader->BeginDownload();
    step([&] { return downloader->IsDone(); });
    FAIL() << "the crash point was never reached";
}

struct CrashCase {
    // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    CrashPoint point;
    size_t minCachedAfterRestart;  // files the restarted client finds committed, at least
};

class CrashResumeTest : public PackagesFixture, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashResumeTest, RestartFindsConsistentCacheAndResumes) {
    const CrashCase& c = GetParam();
    auto report = Pack(1);
    std::string keyFile = (DataDir() / "public.pem").string();
    // The temporary stream closes at the end of this statement, so the key file is complete before
    // the child is started.
    std::ofstream(keyFile) << TestKeys().publicPem;
    std::string childSetup = std::to_string(static_cast<int>(c.point)) + "|" + HostUrl() + "|" +
                             m_cacheRoot.string() + "|" + keyFile;

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(kChildVariable) + "=" + childSetup);
    // The pointers are taken only after the last push_back into env. A later one could move the
    // strings and leave envp pointing at freed memory. env must also outlive the posix_spawn call.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=PackagesCrashChild.UpdateUntilKilled";
    std::string self = "/proc/self/exe";
    // argv wants writable char pointers, hence the std::string variables instead of literals.
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself rather than -1, so 0 is the only success.
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    // Tells the planned kill from an accidental crash, such as a segmentation fault, which would
    // also count as signalled.
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    // Next start: nothing unverified is visible and no half-downloaded version is active.
    InitHost();
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), -1);
    EXPECT_TRUE(CacheFilesVerify());
    size_t cached = CachedFileCount();
    // For InTheMiddleOfABatch this demands 2 although neither file was recorded: files already
    // renamed into place must be counted after the restart, not thrown away.
    EXPECT_GE(cached, c.minCachedAfterRestart);
    EXPECT_LE(cached, report.packageCount);
    auto version = PackageSystem::UpdateStaticVersion(30);
    ASSERT_TRUE(Await(version));
    auto manifest = PackageSystem::UpdateManifest(version->ResourceVersion(), 30);
    ASSERT_TRUE(Await(manifest));
    auto downloader = PackageSystem::CreatePatchDownloader({"buildin", "other", "level1"}, 10, 3);
    // The new plan holds exactly the rest. With 6 packages and 2 of them cached it must list 4, so
    // nothing is fetched twice or forgotten.
    EXPECT_EQ(downloader->TotalDownloadCount(), static_cast<int>(report.packageCount - cached));
    downloader->BeginDownload();
    ASSERT_TRUE(Await(downloader));
    ASSERT_TRUE(downloader->Succeeded()) << downloader->Error();
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), 1);
    EXPECT_EQ(CachedFileCount(), report.packageCount);
    EXPECT_TRUE(CacheFilesVerify());
}

INSTANTIATE_TEST_SUITE_P(Points, CrashResumeTest,
                         ::testing::Values(CrashCase{"BetweenWriteAndFlush", CrashPoint::AfterWrite, 0},
                                           CrashCase{"BetweenFlushAndRename", CrashPoint::AfterFlush, 0},
                                           CrashCase{"BetweenRenameAndCommit", CrashPoint::AfterRename, 1},
                                           CrashCase{"AfterCommit", CrashPoint::AfterCommit, 1},
                                           // Two files of a batch renamed, none recorded yet.
                                           CrashCase{"InTheMiddleOfABatch", CrashPoint::MidBatch, 2},
                                           // Bytes received but not yet written are lost; the
                                           // next start resumes after what the file holds.
                                           CrashCase{"WithBytesOnlyInMemory", CrashPoint::PartlyStaged, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace PackagesTest
