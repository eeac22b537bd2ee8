// The skeleton player loading its data from the sample content through the package system,
// whose loader thread hands the asset back to the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../PresenterSupport.h"
#include "../UITestSupport.h"
#include "content/AssetsManager.h"
#include "packages/PackageSystem.h"
#include "ui/RegisterComponents.h"
#include "ui/SkeletonDataLoader.h"
#include "ui/SkeletonGraphicPlayer.h"

namespace {
using Core::SkeletonDataLoader;

// Each test gets a fresh player made from a sample object under its own canvas. The component
// registration comes before the instantiation, so that the types are known when the sample's
// components are looked up.
class SkeletonContentLoadTest : public UITest::UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        Core::RegisterUIComponents();
        go = UITest::InstantiateSample("SkeletonGraphicPlayer", MakeCanvas()->transform());
        player = go->GetComponent<Core::SkeletonGraphicPlayer>();
        graphic = go->GetComponent<Engine::SkeletonGraphic>();
    }
    // Steps frames until done() holds; the package system's loader thread works in real time.
    bool PumpUntil(const std::function<bool()>& done) {
        // The limit is wall-clock time rather than a number of frames, since the work waited for
        // runs on another thread. After 20 s the helper returns false, so a load that never ends
        // fails the caller's ASSERT_TRUE instead of hanging the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Step();
            // Stepping without a pause would spin the main thread while the loader thread still
            // needs time to finish.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    Engine::GameObject* go = nullptr;
    Core::SkeletonGraphicPlayer* player = nullptr;
    Engine::SkeletonGraphic* graphic = nullptr;
};

TEST_F(SkeletonContentLoadTest, LoadsFromTheSampleContent) {
    Packages::InitializeParameters p;
    p.mode = Packages::EPlayMode::Development;
    p.developmentRoot = (QovTest::SampleDir() / "content").string();
    auto init = Packages::PackageSystem::Initialize(p);
    ASSERT_TRUE(PumpUntil([&] { return init->IsDone(); }));
    ASSERT_TRUE(init->Succeeded()) << init->Error();

    player->SetSkeletonAsset("Skeleton/hero", "idle", true);
    ASSERT_TRUE(PumpUntil([&] { return player->isInited; }));
    EXPECT_EQ(graphic->skeletonDataAsset->name, "hero");
    EXPECT_TRUE(graphic->animationState()->GetCurrent(0)->loop);
    // One player holds the asset, so the count is 1. Clear must bring it and the manager's entry
    // to 0 at once: no frame is stepped before the checks.
    EXPECT_EQ(SkeletonDataLoader::HeldCount("Skeleton/hero"), 1);
    EXPECT_EQ(Core::AssetsManager::LoadedAssets().count("Skeleton/hero"), 1u) << "held by the asset manager";
    player->Clear();
    EXPECT_EQ(SkeletonDataLoader::HeldCount("Skeleton/hero"), 0);
    EXPECT_EQ(Core::AssetsManager::LoadedAssets().count("Skeleton/hero"), 0u);

    // The failure case waits for the log line, as isInited only signals a load that worked.
    player->SetSkeletonAsset("Skeleton/missing", "idle", true);
    ASSERT_TRUE(
        PumpUntil([&] { return Log().Contains("SkeletonGraphicPlayer: skeleton data 'Skeleton/missing'"); }));
    EXPECT_FALSE(player->IsHasSkeleton());
}

}  // namespace
