// The skeleton player on its sample template: asynchronous loads that finish in any order,
// repeated requests, animations, events, clicks, skins and failures.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "PresenterSupport.h"
#include "UITestSupport.h"
#include "async/Task.h"
#include "ui/RegisterComponents.h"
#include "ui/SkeletonDataLoader.h"
#include "ui/SkeletonGraphicPlayer.h"

namespace {
using Core::SkeletonDataLoader;
using Core::SkeletonGraphicPlayer;
using Data = SkeletonDataLoader::Data;

Engine::Json SampleHero() {
    std::ifstream in(QovTest::SampleDir() / "content" / "Assets" / "Bundles" / "Skeleton" / "hero.skeleton");
    return Engine::Json::parse(in);
}

// Fixture that puts the test in charge of loading. The loader installed in SetUp hands out tasks
// that stay pending until a test completes them, so load order and failure are decided by the test
// and no waiting is needed.
class SkeletonGraphicPlayerTest : public UITest::UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        Core::RegisterUIComponents();
        // Both assets hold the same content but are built separately, so comparing the graphic's
        // asset with data["b"] tells which load won.
        for (const char* name : {"a", "b"})
            data[name] = Engine::SkeletonData::FromJson(name, SampleHero());
        // Each call queues a new source under its path, so loads[path].size() is the number of
        // loads started and not yet finished. The lambda captures this fixture, so SetUp installs
        // a fresh one for each test.
        SkeletonDataLoader::SetLoaderForTests([this](const std::string& path) {
            loads[path].push_back(Async::TaskCompletionSource<Data>());
            return loads[path].back().GetTask();
        });
        go = UITest::InstantiateSample("SkeletonGraphicPlayer", MakeCanvas()->transform());
        player = go->GetComponent<SkeletonGraphicPlayer>();
        graphic = go->GetComponent<Engine::SkeletonGraphic>();
        player->onAnimEvent = [this](const std::string& name) { events.push_back(name); };
    }
    // Completes the oldest pending load of path with that path's data.
    void Finish(const std::string& path) {
        // A failed ASSERT returns from Finish alone, and the calling test carries on. The check
        // keeps front() from being used on an empty queue.
        ASSERT_FALSE(loads[path].empty()) << path;
        // Tests look at the player right after Finish without stepping a frame, so they rely on
        // the player's continuation running during SetResult.
        loads[path].front().SetResult(data[path]);
        loads[path].erase(loads[path].begin());
    }
    std::map<std::string, Data> data;
    std::map<std::string, std::vector<Async::TaskCompletionSource<Data>>> loads;
    Engine::GameObject* go = nullptr;
    SkeletonGraphicPlayer* player = nullptr;
    Engine::SkeletonGraphic* graphic = nullptr;
    std::vector<std::string> events;
};

TEST_F(SkeletonGraphicPlayerTest, StartsWithoutDataAndDisabled) {
    EXPECT_FALSE(player->IsHasSkeleton());
    EXPECT_FALSE(graphic->enabled());
    // Every call from here on comes before any data exists. The last three have no expectations of
    // their own: the test requires that they return normally on an empty player.
    player->PlayAnim("idle", true);
    EXPECT_TRUE(graphic->enabled()) << "playing before a load only enables the graphic";
    EXPECT_FALSE(graphic->IsValid());
    player->PlayAnimGroup("attack", "idle", 0);
    player->SetSkin("gold");
    player->Clear();
}

TEST_F(SkeletonGraphicPlayerTest, TheLastRequestWinsWhateverOrderLoadsFinishIn) {
    for (bool bFirst : {false, true}) {
        // The second round starts with b still loaded from the first. Clearing gives both
        // finishing orders the same empty start.
        player->Clear();
        player->SetSkeletonAsset("a", "idle", true);
        player->SetSkeletonAsset("b", "attack", false);
        EXPECT_FALSE(graphic->enabled()) << "disabled while loading";
        if (bFirst) {
            Finish("b");
            Finish("a");
        } else {
            // The result for a arrives while b is the wanted path, so it must be dropped and its
            // hold released. In the other branch a arrives after b is already showing and must not
            // replace it.
            Finish("a");
            Finish("b");
        }
        EXPECT_EQ(graphic->skeletonDataAsset, data["b"]) << "b first: " << bFirst;
        EXPECT_TRUE(player->isInited);
        EXPECT_TRUE(graphic->enabled());
        ASSERT_NE(graphic->animationState()->GetCurrent(0), nullptr);
        EXPECT_EQ(graphic->animationState()->GetCurrent(0)->animationName(), "attack");
        EXPECT_EQ(SkeletonDataLoader::HeldCount("a"), 0) << "a superseded load is released";
        EXPECT_EQ(SkeletonDataLoader::HeldCount("b"), 1);
    }
    player->Clear();
    EXPECT_FALSE(player->IsHasSkeleton());
    EXPECT_EQ(player->assetPath, "");
    EXPECT_EQ(SkeletonDataLoader::HeldCount("b"), 0);
}

TEST_F(SkeletonGraphicPlayerTest, RequestingTheSamePathAgainChangesNothing) {
    player->SetSkeletonAsset("a", "attack", false);
    player->SetSkeletonAsset("a", "attack", false);  // while loading
    // One pending source proves that the second request joined the load in progress instead of
    // starting another.
    EXPECT_EQ(loads["a"].size(), 1u);
    Finish("a");
    // Two steps of 0.125 s give 0.25 s. Both values are exact in binary, which allows the track
    // time to be compared so closely below.
    StepFrames(2, 0.125f);
    auto entry = graphic->animationState()->GetCurrent(0);
    player->SetSkeletonAsset("a", "attack", false);  // once loaded
    // An empty path is ignored too: it neither unloads a nor switches to idle. Only Clear()
    // empties the player in these tests.
    player->SetSkeletonAsset("", "idle", true);
    EXPECT_EQ(graphic->animationState()->GetCurrent(0), entry) << "the initial animation is not replayed";
    // The entry check and the time check work together: a replay would show up as a new entry or
    // as a track time back at zero.
    EXPECT_DOUBLE_EQ(entry->trackTime(), 0.25);
    EXPECT_EQ(SkeletonDataLoader::HeldCount("a"), 1);
}

TEST_F(SkeletonGraphicPlayerTest, EventsClicksGroupsAndSkins) {
    player->SetSkeletonAsset("a", "", false);
    Finish("a");
    EXPECT_FALSE(graphic->enabled()) << "no initial animation: enabled once one plays";
    player->PlayAnimGroup("attack", "win", 0.5f);
    // Six steps of 0.125 s make 0.75 s: 0.5 s of attack, then 0.25 s of win. That is long enough
    // for the events of both parts to arrive, in order.
    StepFrames(6, 0.125f);
    EXPECT_EQ(events, (std::vector<std::string>{"swing", "hit", "cheer"})) << "win starts 0.5 s into attack";
    const auto current = graphic->animationState()->GetCurrent(0);
    EXPECT_EQ(current->animationName(), "win");
    // The second animation of a group loops, so the player has something to show after the first
    // has played once.
    EXPECT_TRUE(current->loop);

    int clicks = 0;
    player->OnClick = [&] { ++clicks; };
    go->rectTransform()->anchoredPosition = {0, 0};
    Press({960, 540});
    Release({960, 540});
    EXPECT_EQ(clicks, 1);

    player->SetSkin("gold");
    EXPECT_EQ(graphic->skeleton()->FindSlot("weapon")->attachment->path, "hero/sword_gold");
    // An unknown skin name is reported in the log and does not throw.
    player->SetSkin("silver");
    EXPECT_TRUE(Log().Contains("no skin 'silver'"));
}

TEST_F(SkeletonGraphicPlayerTest, AFailedLoadIsLoggedAndShowsNothing) {
    player->SetSkeletonAsset("a", "idle", true);
    // The failure goes through the same pending task as a result would. The player has to catch
    // it, log its message and give back its hold, leaving the state it had before the request.
    loads["a"].front().SetException(std::make_exception_ptr(std::runtime_error("no such asset")));
    EXPECT_TRUE(Log().Contains("no such asset"));
    EXPECT_FALSE(player->isInited);
    EXPECT_FALSE(player->IsHasSkeleton());
    EXPECT_EQ(SkeletonDataLoader::HeldCount("a"), 0);
}

}  // namespace
