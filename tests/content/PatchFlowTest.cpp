// The patch flow on the event bus, against the content server on loopback.
#include <gtest/gtest.h>

#include "PackagesFixture.h"
#include "content/FsmManager.h"
#include "content/PatchEventMessageDefine.h"
#include "content/PatchUpdater.h"
#include "core/EventManager.h"
#include "core/FixedWaits.h"
#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "packages/device/CacheIndex.h"

namespace {
using Core::EPatchOperation;
using Core::PatchEventMessageDefine;
using Core::PatchUpdater;

// Stands in for the patch host: the behaviour the nodes run their routines on.
class TestUpdater final : public Engine::Behaviour {};

// Drives the complete update flow and records what it announces. The fixture plays the user: it
// answers the offer of files with a download request and each failure with the matching retry,
// straight from the listeners. States are kept as numbers in the order they were entered, so a
// repeated number marks a retry and a gap a skipped step. A test packs a version, calls InitHost,
// sets up any faults and then calls RunFlow, which steps until the flow is complete.
class PatchFlowTest : public PackagesTest::PackagesFixture {
protected:
    void SetUp() override {
        PackagesFixture::SetUp();
        auto* go = Engine::GameObject::Create("Updater");
        // The host must be set before the flow starts, because the nodes run their routines on it.
        PatchUpdater::SetRoutineHost(go->AddComponent<TestUpdater>());
        Listen<PatchEventMessageDefine::PatchStatesChange>(
            [this](const auto& m) { states.push_back(static_cast<int>(m.CurrentStates)); });
        // The total is recorded per offer, so a second entry in found means that the flow made a
        // second plan.
        Listen<PatchEventMessageDefine::FoundUpdateFiles>([this](const auto& m) {
            found.push_back(m.TotalCount);
            foundBytes = m.TotalSizeBytes;
            PatchUpdater::HandleOperation(EPatchOperation::BeginDownloadWebFiles);
        });
        Listen<PatchEventMessageDefine::DownloadProgressUpdate>([this](const auto& m) {
            lastProgress = m.CurrentDownloadCount;
            progressTotal = m.TotalDownloadCount;
        });
        Listen<PatchEventMessageDefine::StaticVersionUpdateFailed>([this](const auto&) {
            ++versionFailures;
            PatchUpdater::HandleOperation(EPatchOperation::TryUpdateStaticVersion);
        });
        Listen<PatchEventMessageDefine::PatchManifestUpdateFailed>([this](const auto&) {
            ++manifestFailures;
            PatchUpdater::HandleOperation(EPatchOperation::TryUpdatePatchManifest);
        });
        // The hook runs before the retry is requested, so a test can remove the cause of the
        // failure first; with the cause still there, the retry would fail in the same way.
        Listen<PatchEventMessageDefine::WebFileDownloadFailed>([this](const auto& m) {
            failedFiles.push_back(m.Name);
            if (onDownloadFailed) onDownloadFailed();
            PatchUpdater::HandleOperation(EPatchOperation::TryDownloadWebFiles);
        });
    }
    template <class T, class Fn>
    void Listen(Fn fn) {
        // The message type is named by the caller and the type of the function is deduced, which
        // lets the listeners above be generic lambdas.
        Core::EventManager::AddListener<T>(Core::EventListener::For<T>(fn));
    }
    // Returns false if the flow has not completed within the limit, for example because it waits
    // for an answer no listener gives.
    bool RunFlow() {
        PatchUpdater::Run();
        return PumpUntil([] { return PatchUpdater::IsCompleted(); }, 60);
    }
    // Fills the cache through the package system alone and shuts it down again, so a later flow
    // finds the files already present. Callers need InitHost once more afterwards. A failed
    // assertion here leaves this helper only, not the test that called it.
    void FirstUpdateOutsideTheFlow() {
        InitHost();
        ASSERT_TRUE(UpdateAll()->Succeeded());
        Packages::PackageSystem::Shutdown();
    }

    std::vector<int> states, found;
    int64_t foundBytes = 0;
    // Progress starts at -1, so a missing progress message cannot be mistaken for a count of zero.
    int lastProgress = -1, progressTotal = -1, versionFailures = 0, manifestFailures = 0;
    std::vector<std::string> failedFiles;
    std::function<void()> onDownloadFailed;
};

TEST_F(PatchFlowTest, CleanFirstUpdate) {
    auto report = Pack(1);
    InitHost();
    bool completedCallback = false;
    PatchUpdater::OnCompleted() = [&] { completedCallback = true; };
    ASSERT_TRUE(RunFlow());
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 3, 4}));
    // One entry: the files are offered once, with the full package count.
    EXPECT_EQ(found, (std::vector<int>{static_cast<int>(report.packageCount)}));
    EXPECT_EQ(foundBytes, static_cast<int64_t>(report.packageBytes));
    EXPECT_EQ(lastProgress, static_cast<int>(report.packageCount));
    EXPECT_EQ(progressTotal, static_cast<int>(report.packageCount));
    EXPECT_EQ(PatchUpdater::ResourceVersion(), 1);
    EXPECT_TRUE(completedCallback);
    EXPECT_EQ(Core::FsmManager::CurrentNodeName(), "FsmPatchDone");
    EXPECT_TRUE(Log().Contains("开始补丁更新..."));
    EXPECT_TRUE(Log().Contains("Found static version : 1"));
    EXPECT_TRUE(Log().Contains("创建补丁下载器."));
    EXPECT_TRUE(Log().Contains("一共发现了" + std::to_string(report.packageCount) + "个资源需要更新下载。"));
    EXPECT_TRUE(Log().Contains("补丁流程更新完毕！"));
    EXPECT_EQ(Packages::PackageSystem::ActiveResourceVersion(), 1);
    // Calling Run again after completion produces the notice that an update is already running.
    PatchUpdater::Run();
    EXPECT_TRUE(Log().Contains("补丁更新已经正在进行中!"));
}

TEST_F(PatchFlowTest, NothingToDownloadSkipsTheDownloadState) {
    Pack(1);
    FirstUpdateOutsideTheFlow();
    InitHost();
    // Taken after InitHost, so only the frames of the flow itself are counted.
    int startFrame = Engine::Time::frameCount();
    ASSERT_TRUE(RunFlow());
    // State 3, the download, is missing, and no files were offered.
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 4}));
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(Log().Contains("没有发现需要下载的资源"));
    // Four half-second waits of real time (at 60 frames a second) plus the requests.
    EXPECT_GE(Engine::Time::frameCount() - startFrame, 4 * 30);
}

TEST_F(PatchFlowTest, SkippedFixedWaitsLeaveTheSameStatesWithoutTheHalfSeconds) {
    Pack(1);
    FirstUpdateOutsideTheFlow();
    Core::FixedWaits::SetSkipped(true);
    InitHost();
    // The limit of 30 frames below is one half second at 60 frames a second, so a single wait left
    // in place would already break it.
    const int startFrame = Engine::Time::frameCount();
    ASSERT_TRUE(RunFlow());
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 4}));
    // Each pause still yields once, so the steps keep their order; the half seconds are gone.
    EXPECT_LT(Engine::Time::frameCount() - startFrame, 30);
}

TEST_F(PatchFlowTest, VersionFailureIsRetriedOnRequest) {
    Pack(1);
    InitHost();
    // The last value limits the fault to one request, so the retry gets a proper answer.
    m_server->AddFault({".version", ContentServer::Fault::ServerError, 1});
    ASSERT_TRUE(RunFlow());
    EXPECT_EQ(versionFailures, 1);
    EXPECT_TRUE(Log().Contains("FSM change FsmUpdateStaticVersion to FsmUpdateStaticVersion"));
    // The version step is entered twice: the retry starts the same node again, and the rest
    // follows as usual.
    EXPECT_EQ(states, (std::vector<int>{0, 0, 1, 2, 3, 4}));
}

TEST_F(PatchFlowTest, ManifestFailureIsRetriedOnRequest) {
    Pack(1);
    InitHost();
    m_server->AddFault({".manifest", ContentServer::Fault::NotFound, 1});
    ASSERT_TRUE(RunFlow());
    EXPECT_EQ(manifestFailures, 1);
    // Only the manifest step repeats; the version found before is not requested again.
    EXPECT_EQ(states, (std::vector<int>{0, 1, 1, 2, 3, 4}));
}

TEST_F(PatchFlowTest, DownloadFailureThenNewPlanCountsOnlyWhatIsMissing) {
    auto report = Pack(1);
    InitHost();
    // Every attempt at the audio package gets wrong bytes until the player retries.
    m_server->AddFault({"audio_", ContentServer::Fault::WrongBytes, -1});
    onDownloadFailed = [this] { m_server->ClearFaults(); };
    ASSERT_TRUE(RunFlow());
    ASSERT_EQ(failedFiles.size(), 1u);
    EXPECT_EQ(failedFiles[0].rfind("audio_", 0), 0u) << failedFiles[0];
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], static_cast<int>(report.packageCount));
    // At least the audio package is still missing, while packages that arrived before the failure
    // are in the cache and drop out of the second plan.
    EXPECT_GE(found[1], 1);
    EXPECT_LT(found[1], found[0]) << "files finished before the failure are not counted again";
    // The retry goes back to state 2 and plans again instead of resuming state 3, which is why a
    // second offer appears.
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 3, 2, 3, 4}));
    EXPECT_EQ(Packages::PackageSystem::ActiveResourceVersion(), 1);
}

TEST_F(PatchFlowTest, NewVersionThatCannotBeActivatedIsOfferedForRetry) {
    Pack(1);
    FirstUpdateOutsideTheFlow();
    Pack(2);  // the same files under a new version: nothing to download
    InitHost();
    // Runs one statement on the cache's index file. Its assertions return from the lambda only.
    auto index = [this](const char* sql) {
        auto opened = Packages::CacheIndex::Open((m_cacheRoot / "index.db").string());
        ASSERT_TRUE(opened) << opened.Error();
        ASSERT_TRUE(opened.Value()->ExecForTests(sql).ok);
    };
    // The trigger rejects just the row that names the active manifest, so other writes to the
    // index still work and activation alone fails.
    index(
        "CREATE TRIGGER refuse BEFORE INSERT ON meta WHEN NEW.key = 'active_manifest' "
        "BEGIN SELECT RAISE(ABORT, 'the index is read-only'); END");
    onDownloadFailed = [&] { index("DROP TRIGGER refuse"); };
    ASSERT_TRUE(RunFlow());
    ASSERT_EQ(failedFiles.size(), 1u);
    EXPECT_NE(failedFiles[0].find("cannot activate resource version 2"), std::string::npos) << failedFiles[0];
    EXPECT_TRUE(found.empty());
    // State 3 is entered although nothing was offered, and the failure is reported as a failed
    // download. With the trigger dropped, the new plan in state 2 leads directly to 4.
    EXPECT_EQ(states, (std::vector<int>{0, 1, 2, 3, 2, 4}));
    // Version 2 is active only because the retry came after the trigger was gone.
    EXPECT_EQ(Packages::PackageSystem::ActiveResourceVersion(), 2);
}

}  // namespace
