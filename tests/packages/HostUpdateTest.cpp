// The host-mode update against the content server: first update, nothing to do, version
// activation and orphan removal, partial failures followed by a new plan.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PackagesFixture.h"
#include "async/Task.h"
#include "engine/Runtime.h"
#include "engine/TextAsset.h"
#include "packages/PackageSystem.h"
#include "packages/device/CacheIndex.h"

namespace PackagesTest {
namespace {
namespace fs = std::filesystem;
using Packages::PackageSystem;

// Walks the host-mode update chain one operation at a time: ask for the version, fetch its
// manifest, make a download plan for some tags, begin the download. The tests pack content with
// Pack, start the system with InitHost, then check the active version, the plan's counts or the
// files in the cache. The rule behind most of them is that the active version moves only when
// everything its plan needs is in the cache. PackageSystem is reached through static calls and so
// outlives a block of code; a test that restarts it has to call Shutdown first.
class HostUpdateTest : public PackagesFixture {};

// Returns a marker instead of dereferencing null, so a load that fails shows up as a failed text
// search and the test goes on.
std::string LoadText(const std::string& location) {
    auto text = PackageSystem::LoadAssetSyncAs<Engine::TextAsset>(location);
    return text ? text->text() : std::string("<none>");
}

TEST_F(HostUpdateTest, FirstUpdateDownloadsEveryFileThenNothingIsLeft) {
    auto report = Pack(1);
    InitHost();
    // -1 is the reported value while the cache has no active version.
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), -1);

    auto version = PackageSystem::UpdateStaticVersion(30);
    ASSERT_TRUE(Await(version));
    ASSERT_TRUE(version->Succeeded()) << version->Error();
    EXPECT_EQ(version->ResourceVersion(), 1);
    auto manifest = PackageSystem::UpdateManifest(1, 30);
    ASSERT_TRUE(Await(manifest));
    ASSERT_TRUE(manifest->Succeeded()) << manifest->Error();

    // The three tags together select every package of the sample, which is why the plan is
    // compared with the totals of the whole pack.
    auto downloader = PackageSystem::CreatePatchDownloader({"buildin", "other", "level1"}, 10, 3);
    EXPECT_EQ(downloader->TotalDownloadCount(), static_cast<int>(report.packageCount));
    EXPECT_EQ(downloader->TotalDownloadBytes(), static_cast<int64_t>(report.packageBytes));
    // -1 is below any real count, so the first callback passes the check for growing bytes, and a
    // callback that never ran is noticed when the last values are compared after the download.
    int lastCount = -1;
    int64_t lastBytes = -1;
    bool progressMainThread = true;
    // The callback writes to locals by reference, so the download has to end within this test. The
    // thread flag is combined with its old value: one call on another thread keeps it false,
    // whatever later calls find.
    downloader->OnDownloadProgressCallback = [&](int total, int current, int64_t totalBytes, int64_t bytes) {
        EXPECT_EQ(total, static_cast<int>(report.packageCount));
        EXPECT_EQ(totalBytes, static_cast<int64_t>(report.packageBytes));
        EXPECT_GE(bytes, lastBytes);
        progressMainThread = progressMainThread && Engine::Runtime::IsMainThread();
        lastCount = current;
        lastBytes = bytes;
    };
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), -1) << "nothing is active before the download";
    // The index is the position in Plan(), the same one the loop after the download uses.
    EXPECT_FALSE(downloader->IsFileDone(0));
    downloader->BeginDownload();
    ASSERT_TRUE(Await(downloader, 30));
    ASSERT_TRUE(downloader->Succeeded()) << downloader->Error();
    for (std::size_t i = 0; i < downloader->Plan().size(); ++i)
        EXPECT_TRUE(downloader->IsFileDone(i)) << downloader->Plan()[i].name;
    EXPECT_EQ(downloader->ActiveTransfers(), 0);
    EXPECT_TRUE(progressMainThread);
    // The last progress call has to carry the full totals, so that a progress display ends
    // complete and not one file short.
    EXPECT_EQ(lastCount, static_cast<int>(report.packageCount));
    EXPECT_EQ(lastBytes, static_cast<int64_t>(report.packageBytes));
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), 1);
    EXPECT_EQ(CachedFileCount(), report.packageCount);
    EXPECT_TRUE(CacheFilesVerify());
    EXPECT_NE(LoadText("TextAsset/Config/Hero").find("Knight"), std::string::npos);

    // A second start: same version, nothing to download, loads keep working.
    PackageSystem::Shutdown();
    InitHost();
    // Checked before any version or manifest is asked for, so the 1 can only come from what the
    // first run left in the cache on disk.
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), 1);
    EXPECT_NE(LoadText("TextAsset/Config/Hero").find("Knight"), std::string::npos);
    // The whole chain runs again, and an empty plan has to count as a success and not as an
    // operation that never started.
    auto again = UpdateAll();
    EXPECT_EQ(again->TotalDownloadCount(), 0);
    EXPECT_EQ(again->TotalDownloadBytes(), 0);
    EXPECT_TRUE(again->Succeeded());
}

TEST_F(HostUpdateTest, NewVersionActivatesOnlyWhenCompleteAndRemovesOrphans) {
    Pack(1);
    InitHost();
    ASSERT_TRUE(UpdateAll()->Succeeded());
    // Taken while version 1 is complete. Version 2 swaps one package for another, so the same
    // count at the end means one came and one went; with the old package left behind it would be
    // one higher.
    size_t before = CachedFileCount();

    Pack(2, [](const fs::path& src) {
        // Opening the stream truncates the file, so Hero then holds this record alone. Knight or
        // Paladin in the loaded text therefore tells which version served it.
        std::ofstream(src / "TextAsset/Config/Hero.txt") << "1001={\"id\":1001,\"name\":\"Paladin\"}\n";
    });
    // The changed package fails at first: version 1 stays active and loadable.
    m_server->AddFault({"textasset_config", ContentServer::Fault::NotFound, -1});
    // The first update already requested a config package, so the count of requests has to start
    // from here.
    size_t logStart = m_server->RequestLog().size();
    auto version = PackageSystem::UpdateStaticVersion(30);
    ASSERT_TRUE(Await(version));
    ASSERT_EQ(version->ResourceVersion(), 2);
    auto manifest = PackageSystem::UpdateManifest(2, 30);
    ASSERT_TRUE(Await(manifest));
    auto downloader = PackageSystem::CreatePatchDownloader({"buildin", "other", "level1"}, 10, 3);
    EXPECT_EQ(downloader->TotalDownloadCount(), 1) << "only the changed package is missing";
    std::string failedName, failedError;
    // Set before BeginDownload so that no error can come before there is someone to hear it.
    downloader->OnDownloadErrorCallback = [&](const std::string& name, const std::string& error) {
        failedName = name;
        failedError = error;
    };
    downloader->BeginDownload();
    ASSERT_TRUE(Await(downloader));
    EXPECT_FALSE(downloader->Succeeded());
    EXPECT_EQ(failedName, downloader->Plan()[0].name);
    EXPECT_NE(failedError.find("404"), std::string::npos) << failedError;
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), 1);
    // The manifest of version 2 has been fetched by now, yet loads still go by version 1, since
    // fetching alone activates nothing.
    EXPECT_NE(LoadText("TextAsset/Config/Hero").find("Knight"), std::string::npos);
    // No retry of a 404.
    int requests = 0;
    auto log = m_server->RequestLog();
    // Each log entry adds 1 if it names the config package and 0 if not, so one failed request
    // without a repeat gives exactly 1.
    for (size_t i = logStart; i < log.size(); ++i)
        requests += log[i].find("textasset_config") != std::string::npos;
    EXPECT_EQ(requests, 1);

    m_server->ClearFaults();
    // A failed downloader is not started again. A new plan is made from the manifest fetched
    // before, so neither the version nor the manifest is requested a second time.
    auto retry = PackageSystem::CreatePatchDownloader({"buildin", "other", "level1"}, 10, 3);
    EXPECT_EQ(retry->TotalDownloadCount(), 1);
    retry->BeginDownload();
    ASSERT_TRUE(Await(retry));
    ASSERT_TRUE(retry->Succeeded()) << retry->Error();
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), 2);
    EXPECT_NE(LoadText("TextAsset/Config/Hero").find("Paladin"), std::string::npos);
    EXPECT_EQ(CachedFileCount(), before) << "the old config package was removed after activation";
    EXPECT_TRUE(CacheFilesVerify());
}

TEST_F(HostUpdateTest, FailedDownloadThenNewPlanCountsOnlyWhatIsMissing) {
    auto report = Pack(1);
    InitHost();
    // The server answers these requests, but with other bytes. The failure has to come from
    // comparing the hash of what arrived, which is why the error is searched for SHA-256.
    m_server->AddFault({"audio_", ContentServer::Fault::WrongBytes, -1});
    auto first = UpdateAll(1);
    ASSERT_FALSE(first->Succeeded());
    EXPECT_NE(first->Error().find("SHA-256"), std::string::npos) << first->Error();
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), -1);
    EXPECT_TRUE(CacheFilesVerify()) << "a file with wrong bytes never reaches the cache";
    // Files that arrived intact before the failure stay in the cache, and the next plan leaves
    // them out. With 6 packages and 4 of them cached, for example, the second plan would count 2.
    size_t cachedAfterFailure = CachedFileCount();
    EXPECT_LT(cachedAfterFailure, report.packageCount);

    m_server->ClearFaults();
    auto second = PackageSystem::CreatePatchDownloader({"buildin", "other", "level1"}, 10, 3);
    EXPECT_EQ(second->TotalDownloadCount(), static_cast<int>(report.packageCount - cachedAfterFailure));
    second->BeginDownload();
    ASSERT_TRUE(Await(second));
    EXPECT_TRUE(second->Succeeded()) << second->Error();
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), 1);
}

TEST_F(HostUpdateTest, NewVersionWithNothingMissingIsActiveOnceThePlanIsMade) {
    Pack(1);
    InitHost();
    ASSERT_TRUE(UpdateAll()->Succeeded());
    Pack(2);  // same files, new version
    auto version = PackageSystem::UpdateStaticVersion(30);
    ASSERT_TRUE(Await(version));
    auto manifest = PackageSystem::UpdateManifest(version->ResourceVersion(), 30);
    ASSERT_TRUE(Await(manifest));
    // Fetching the manifest leaves version 1 active. The switch comes with the
    // CreatePatchDownloader call below, without BeginDownload, because no download would follow
    // that could make it.
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), 1);
    auto downloader = PackageSystem::CreatePatchDownloader({"buildin", "other", "level1"}, 10, 3);
    EXPECT_EQ(downloader->TotalDownloadCount(), 0);
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), 2) << "no download is started for an empty plan";
    // The restart shows that the switch was stored in the cache and not just held in memory.
    PackageSystem::Shutdown();
    InitHost();
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), 2);
}

TEST_F(HostUpdateTest, TagsSelectPackages) {
    Pack(1);
    InitHost();
    auto version = PackageSystem::UpdateStaticVersion(30);
    ASSERT_TRUE(Await(version));
    auto manifest = PackageSystem::UpdateManifest(version->ResourceVersion(), 30);
    ASSERT_TRUE(Await(manifest));
    auto buildin = PackageSystem::CreatePatchDownloader({"buildin"}, 10, 3);
    // Config tables, the script assembly, the sounds and the font carry "buildin"; they live in
    // four packages.
    EXPECT_EQ(buildin->TotalDownloadCount(), 4);
    // A tag that no package carries selects nothing; it does not fall back to everything.
    auto none = PackageSystem::CreatePatchDownloader({"no-such-tag"}, 10, 3);
    EXPECT_EQ(none->TotalDownloadCount(), 0);
}

TEST_F(HostUpdateTest, NotEnoughDiskSpaceFailsBeforeAnyRequest) {
    Pack(1);
    InitHost();
    // Replaced before the plan is made, because the space is checked at that point. 1000 bytes is
    // less than the plan needs.
    PackageSystem::SetFreeSpaceQueryForTests(
        [](const std::string&) { return std::optional<uint64_t>(1000); });
    auto version = PackageSystem::UpdateStaticVersion(30);
    ASSERT_TRUE(Await(version));
    auto manifest = PackageSystem::UpdateManifest(version->ResourceVersion(), 30);
    ASSERT_TRUE(Await(manifest));
    // Read after the version and manifest requests, so that only a request for a package could
    // change it.
    size_t requestsBefore = m_server->RequestLog().size();
    auto downloader = PackageSystem::CreatePatchDownloader({"buildin", "other", "level1"}, 10, 3);
    EXPECT_EQ(downloader->Status(), Packages::EOperationStatus::Failed) << "known when the plan is made";
    std::string name, error;
    // The plan has already failed when this callback is set. BeginDownload has to report the
    // failure again, or a caller that sets its callbacks after making the plan would never hear of
    // it.
    downloader->OnDownloadErrorCallback = [&](const std::string& n, const std::string& e) {
        name = n;
        error = e;
    };
    downloader->BeginDownload();
    // There is no Await here: on a failed plan BeginDownload has to be finished when it returns.
    ASSERT_TRUE(downloader->IsDone());
    EXPECT_FALSE(downloader->Succeeded());
    // The failed-download message carries the cause, not a file of the plan.
    EXPECT_NE(name.find("not enough free disk space"), std::string::npos) << name;
    // 1000 bytes is about 0.001 MB, which shows as 0.0 with one decimal.
    EXPECT_NE(name.find("0.0 MB are free"), std::string::npos) << name;
    EXPECT_EQ(error, name);
    EXPECT_EQ(m_server->RequestLog().size(), requestsBefore);
}

TEST_F(HostUpdateTest, EmptyPlanWhoseVersionCannotBeActivatedFailsAndCanBeRetried) {
    Pack(1);
    InitHost();
    ASSERT_TRUE(UpdateAll()->Succeeded());
    Pack(2);  // same files, new version: nothing to download
    auto version = PackageSystem::UpdateStaticVersion(30);
    ASSERT_TRUE(Await(version));
    auto manifest = PackageSystem::UpdateManifest(version->ResourceVersion(), 30);
    ASSERT_TRUE(Await(manifest));
    // The cache index refuses the switch of the active version.
    auto block = [&](const char* sql) {
        // Opens the same database file a second time, beside the running system. The handle is
        // local, so it is gone before the next plan is made.
        auto index = Packages::CacheIndex::Open((m_cacheRoot / "index.db").string());
        ASSERT_TRUE(index) << index.Error();
        ASSERT_TRUE(index.Value()->ExecForTests(sql).ok);
    };
    // The trigger stops only inserts of the active_manifest row, and the ABORT undoes that
    // statement with the given text. It is stored in the database itself, so it also applies to
    // the system's own connection.
    block(
        "CREATE TRIGGER refuse BEFORE INSERT ON meta WHEN NEW.key = 'active_manifest' "
        "BEGIN SELECT RAISE(ABORT, 'the index is read-only'); END");
    auto failed = PackageSystem::CreatePatchDownloader({"buildin", "other", "level1"}, 10, 3);
    EXPECT_EQ(failed->TotalDownloadCount(), 0);
    // With nothing to download, activation is tried while the plan is made, so its failure is
    // already in the status of the new object.
    EXPECT_EQ(failed->Status(), Packages::EOperationStatus::Failed);
    EXPECT_NE(failed->Error().find("cannot activate resource version 2"), std::string::npos)
        << failed->Error();
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), 1) << "the previous version stays active";
    std::string name;
    failed->OnDownloadErrorCallback = [&](const std::string& n, const std::string&) { name = n; };
    failed->BeginDownload();
    // The text raised by the trigger has to come through to the callback, so that the user sees
    // the cause and not just that activation failed.
    EXPECT_NE(name.find("the index is read-only"), std::string::npos) << name;
    EXPECT_FALSE(failed->Succeeded());

    block("DROP TRIGGER refuse");
    auto retried = PackageSystem::CreatePatchDownloader({"buildin", "other", "level1"}, 10, 3);
    EXPECT_EQ(retried->TotalDownloadCount(), 0);
    // Only a failed status is ruled out, because BeginDownload was not called on this plan; the
    // active version below is what proves the switch.
    EXPECT_NE(retried->Status(), Packages::EOperationStatus::Failed) << retried->Error();
    EXPECT_EQ(PackageSystem::ActiveResourceVersion(), 2);
}

}  // namespace
}  // namespace PackagesTest

namespace PackagesTest {
namespace {

TEST_F(HostUpdateTest, CacheIndexOfAnotherSchemaIsRefused) {
    Pack(1);
    InitHost();
    Packages::PackageSystem::Shutdown();
    {
        // The inner block destroys this handle before Initialize opens the same file again with
        // the changed schema value.
        auto index = Packages::CacheIndex::Open((m_cacheRoot / "index.db").string());
        ASSERT_TRUE(index);
        ASSERT_TRUE(index.Value()->SetMeta("schema", "99").ok);
    }
    auto init = Packages::PackageSystem::Initialize(HostParameters());
    // Await tells only that the operation ended. Whether it worked is asked separately, and a
    // refused index also has to leave the system uninitialized.
    ASSERT_TRUE(Await(init));
    EXPECT_FALSE(init->Succeeded());
    EXPECT_NE(init->Error().find("schema 99"), std::string::npos) << init->Error();
    EXPECT_FALSE(Packages::PackageSystem::IsInitialized());
}

}  // namespace
}  // namespace PackagesTest

namespace PackagesTest {
namespace {

Async::Task<int> AwaitUpdate() {
    auto version = Packages::PackageSystem::UpdateStaticVersion(30);
    // Suspends the coroutine until the operation is done. The operations are held by locals of the
    // coroutine, so they stay alive while it is suspended.
    co_await *version;
    auto manifest = Packages::PackageSystem::UpdateManifest(version->ResourceVersion(), 30);
    co_await *manifest;
    auto downloader = Packages::PackageSystem::CreatePatchDownloader({}, 10, 3);
    downloader->BeginDownload();
    co_await *downloader;
    // One number carries both results: the version on success, here 4 for Pack(4), and -1 when the
    // download failed.
    co_return downloader->Succeeded() ? version->ResourceVersion() : -1;
}

TEST_F(HostUpdateTest, OperationsCanBeAwaitedFromTasks) {
    Pack(4);
    InitHost();
    Async::Task<int> task = AwaitUpdate();
    // The task moves on only as frames are pumped, so Result is read after IsCompleted has become
    // true.
    ASSERT_TRUE(PumpUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result(), 4);
    EXPECT_EQ(Packages::PackageSystem::ActiveResourceVersion(), 4);
}

}  // namespace
}  // namespace PackagesTest
