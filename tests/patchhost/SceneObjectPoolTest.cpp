// Pooled template objects over the sample content (development mode).
#include <gtest/gtest.h>

#include "ContentTestSupport.h"
#include "content/AssetsManager.h"
#include "engine/Transform.h"
#include "patchhost/SceneObjectPool.h"

namespace {
using Core::SceneObjectPool;

// One string serves as the asset location, the key of the pool and the key in LoadedAssets.
const std::string kPanel = "Prefab/UI/LoginPanel";

class SceneObjectPoolTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ContentTest::StartLogger();
        ContentTest::RegisterAll();
        // The content must be ready before any test asks the pool for a template.
        ASSERT_TRUE(ContentTest::InitDevelopment(QovTest::SampleDir() / "content"));
        Engine::GameObject::Create("Pool")->AddComponent<SceneObjectPool>();
        m_parent = Engine::GameObject::Create("Parent")->transform();
    }
    // FindPool returns null for a location without a pool, so this may be called only while the
    // panel's pool exists.
    static SceneObjectPool::PoolInfo& Pool() { return *SceneObjectPool::FindPool(kPanel); }
    Engine::Transform* m_parent = nullptr;
};

TEST_F(SceneObjectPoolTest, InstancesAreReusedAndCounted) {
    ASSERT_NE(SceneObjectPool::Root(), nullptr);
    EXPECT_FALSE(SceneObjectPool::Root()->gameObject()->activeSelf()) << "the hidden root";
    Engine::GameObject* first = SceneObjectPool::Get(kPanel, m_parent);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->transform()->parent(), m_parent);
    // RefCount is the number of instances handed out and Count the number parked; Get and Put move
    // an object from one to the other.
    EXPECT_EQ(Pool().RefCount, 1);
    EXPECT_EQ(Pool().Count(), 0);
    SceneObjectPool::Put(kPanel, first);
    EXPECT_EQ(first->transform()->parent(), SceneObjectPool::Root());
    EXPECT_TRUE(first->activeSelf()) << "parked, not deactivated";
    // Parking hides the object through its inactive parent, so its own active flag survives and
    // needs no restoring on the next Get.
    EXPECT_FALSE(first->activeInHierarchy());
    EXPECT_EQ(Pool().RefCount, 0);
    EXPECT_EQ(Pool().Count(), 1);
    // Moves the parked object so that the reset made by Get becomes visible: x goes from 5 back to
    // 0.
    first->transform()->SetLocalPosition({5, 6, 7});
    EXPECT_EQ(SceneObjectPool::Get(kPanel, nullptr), first) << "the same object again";
    EXPECT_EQ(first->transform()->parent(), SceneObjectPool::Root()) << "no parent: it stays where it was";
    EXPECT_EQ(first->transform()->localPosition().x, 0.0f);
    EXPECT_EQ(Pool().RefCount, 1);
    EXPECT_EQ(Pool().Count(), 0);

    // The only parked object is out again, so this call has to create another.
    Engine::GameObject* fresh = SceneObjectPool::Get(kPanel, nullptr);
    EXPECT_EQ(fresh->transform()->parent(), nullptr) << "a new instance stays at the scene root";

    std::ostringstream info;
    SceneObjectPool::Put(kPanel, fresh);
    SceneObjectPool::BuildProfilerInfo(info);
    // Two were out and one came back, which leaves one on each side.
    EXPECT_EQ(info.str(), kPanel + "   RefCount:1 PoolCount:1\n");
}

TEST_F(SceneObjectPoolTest, ClearingReleasesTheTemplateOnlyWhenNothingIsOut) {
    Engine::GameObject* a = SceneObjectPool::Get(kPanel, m_parent);
    Engine::GameObject* b = SceneObjectPool::Get(kPanel, m_parent);
    ASSERT_TRUE(a && b);
    SceneObjectPool::Get("Prefab/UI/Nothing", m_parent);
    EXPECT_TRUE(Log().Contains("get go error: Prefab/UI/Nothing"));
    // A failed load leaves no empty pool behind.
    EXPECT_EQ(SceneObjectPool::FindPool("Prefab/UI/Nothing"), nullptr);

    // CheckClearPool leaves a pool with instances out.
    SceneObjectPool::CheckClearPool();
    ASSERT_NE(SceneObjectPool::FindPool(kPanel), nullptr);
    EXPECT_EQ(Core::AssetsManager::LoadedAssets().count(kPanel), 1u);

    // Unlike CheckClearPool, ClearPool removes the pool even with instances out and logs how many,
    // here 2. It returns true because a pool existed; the second call below returns false.
    EXPECT_TRUE(SceneObjectPool::ClearPool(kPanel));
    EXPECT_TRUE(Log().Contains("清除Pool: " + kPanel + " 还没 2 个引用没有回收"));
    EXPECT_EQ(Core::AssetsManager::LoadedAssets().count(kPanel), 0u) << "the template is released";
    StepFrames(1);
    EXPECT_FALSE(a->IsDestroyed()) << "instances out stay alive";
    // With its pool gone the object is still moved under the hidden root, and the warning is
    // logged.
    SceneObjectPool::Put(kPanel, a);
    EXPECT_TRUE(Log().Contains(" Not Found Pool :" + kPanel));
    EXPECT_EQ(a->transform()->parent(), SceneObjectPool::Root());
    EXPECT_FALSE(SceneObjectPool::ClearPool(kPanel));

    // Everything put back: CheckClearPool clears it and destroys the parked instances.
    Engine::GameObject* c = SceneObjectPool::Get(kPanel, m_parent);
    SceneObjectPool::Put(kPanel, c);
    // The Ref reads as null once the object is destroyed, where the raw pointer c would dangle.
    Engine::Ref<Engine::GameObject> parked(c);
    SceneObjectPool::CheckClearPool();
    StepFrames(1);
    EXPECT_EQ(SceneObjectPool::FindPool(kPanel), nullptr);
    EXPECT_EQ(parked.Get(), nullptr);
    SceneObjectPool::Put(kPanel, nullptr);  // the warning, nothing else
}

TEST_F(SceneObjectPoolTest, AsynchronousFormsAndCache) {
    std::vector<Engine::GameObject*> got;
    SceneObjectPool::GetAsync(
        kPanel, [&](Engine::GameObject* go) { got.push_back(go); }, m_parent);
    EXPECT_TRUE(got.empty()) << "a new pool answers after the load";
    ASSERT_TRUE(Async::StepUntilRealtime([&] { return !got.empty(); }, 10));
    EXPECT_EQ(got[0]->transform()->parent(), m_parent);
    SceneObjectPool::GetAsync(
        kPanel, [&](Engine::GameObject* go) { got.push_back(go); }, m_parent);
    // No frame is stepped after the request, so callers must expect the callback to run inside
    // GetAsync.
    EXPECT_EQ(got.size(), 2u) << "an existing pool calls back before returning";

    bool missingCalled = false;
    // For a missing asset the callback form stays silent, while the task form completes with null;
    // only the latter tells its caller about the failure.
    SceneObjectPool::GetAsync(
        "Prefab/None", [&](Engine::GameObject*) { missingCalled = true; }, nullptr);
    auto missing = SceneObjectPool::GetAsync("Prefab/None2", nullptr);
    ASSERT_TRUE(ContentTest::Finish(missing));
    EXPECT_EQ(missing.Result(), nullptr);
    // Leaves time for a late callback before the check that none came.
    StepFrames(10);
    EXPECT_FALSE(missingCalled);

    auto task = SceneObjectPool::GetAsync(kPanel, m_parent);
    ASSERT_TRUE(ContentTest::Finish(task));
    EXPECT_EQ(task.Result()->transform()->parent(), m_parent);
    // Two callbacks and one task each received an instance, and none was put back.
    EXPECT_EQ(Pool().RefCount, 3);

    auto cache = SceneObjectPool::Cache(kPanel, 3);  // an existing pool: parked ones are added
    int frames = 0;
    // The limit of 600 frames turns a cache that never completes into a failed check instead of an
    // endless loop.
    while (!cache.IsCompleted() && frames < 600) {
        StepFrames(1);
        ++frames;
    }
    EXPECT_EQ(Pool().Count(), 3);
    EXPECT_EQ(Pool().RefCount, 3) << "cached instances are not counted";
    EXPECT_GE(frames, 3) << "one per frame";
    auto none = SceneObjectPool::Cache(kPanel, 0);
    EXPECT_TRUE(none.IsCompleted());
    EXPECT_EQ(Pool().Count(), 3);
}

TEST_F(SceneObjectPoolTest, TwoRequestsBeforeThePoolExistsShareTheFirstPool) {
    std::vector<Engine::GameObject*> got;
    SceneObjectPool::GetAsync(
        kPanel, [&](Engine::GameObject* go) { got.push_back(go); }, nullptr);
    // No frame passes between the two requests, so neither finds a pool when it starts.
    auto task = SceneObjectPool::GetAsync(kPanel, nullptr);
    ASSERT_TRUE(ContentTest::Finish(task));
    ASSERT_TRUE(Async::StepUntilRealtime([&] { return !got.empty(); }, 10));
    EXPECT_NE(task.Result(), got[0]);
    // Both instances are counted in one place; if the later load replaced the first pool, one of
    // them would be lost from the count.
    EXPECT_EQ(Pool().RefCount, 2);
    std::ostringstream info;
    SceneObjectPool::BuildProfilerInfo(info);
    EXPECT_EQ(info.str(), kPanel + "   RefCount:2 PoolCount:0\n") << "one pool";
}

TEST_F(SceneObjectPoolTest, CacheOnANewLocationLoadsTheTemplateFirst) {
    auto cache = SceneObjectPool::Cache(kPanel, 3);
    ASSERT_TRUE(ContentTest::Finish(cache));
    // Nothing was requested before, so Cache itself created the pool that is read here, with all
    // three instances parked.
    EXPECT_EQ(Pool().Count(), 3);
    EXPECT_EQ(Pool().RefCount, 0);
}

}  // namespace
