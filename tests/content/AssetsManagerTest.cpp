// Loading by location over the sample content (development mode) and avatar downloads from a
// local HTTP server.
#include <gtest/gtest.h>

#include "ContentServer.h"
#include "ContentTestSupport.h"
#include "async/Await.h"
#include "audio/SoundAssets.h"
#include "content/AssetsManager.h"
#include "engine/Prefab.h"
#include "engine/SceneManager.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"

namespace {
using Core::AssetsManager;

// Runs against the sample content in development mode. The logger and the content registrations
// are put in place before the package system starts, and a failed start ends the set-up.
class AssetsManagerTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ContentTest::StartLogger();
        ContentTest::RegisterAll();
        ASSERT_TRUE(ContentTest::InitDevelopment(QovTest::SampleDir() / "content"));
    }
    // Steps the task to its end before reading the result, so a test can use an asynchronous load
    // like a plain call.
    template <class T>
    T Await(Async::Task<T> task) {
        EXPECT_TRUE(ContentTest::Finish(task));
        return task.Result();
    }
    // Looks in the manager's table without loading anything, so asking does not change what is
    // held.
    static bool Held(const std::string& location) {
        return AssetsManager::LoadedAssets().count(location) > 0;
    }
};

TEST_F(AssetsManagerTest, HandlesAreKeptByLocationUntilUnload) {
    const std::string panel = "Prefab/UI/LoginPanel";
    auto first = AssetsManager::Load<Engine::Prefab>(panel);
    ASSERT_TRUE(first);
    // A copy of the handle is kept because the second load puts a new one in the table under the
    // same location. Unload then releases the newer one, and the copy shows what became of the
    // first.
    const Packages::AssetHandle firstHandle = AssetsManager::LoadedAssets().at(panel);
    ASSERT_TRUE(AssetsManager::Load<Engine::Prefab>(panel));
    AssetsManager::Unload(panel, true);
    EXPECT_FALSE(Held(panel));
    EXPECT_TRUE(firstHandle.IsValid()) << "the replaced handle is not released";
    AssetsManager::Unload(panel, true);  // nothing left: nothing happens

    // A synchronous load stores its handle also when it finds nothing or the wrong type.
    EXPECT_FALSE(AssetsManager::Load<Engine::Prefab>("Prefab/Missing"));
    EXPECT_TRUE(Held("Prefab/Missing"));
    // The location exists but holds a prefab, so the typed result is null while the handle is
    // stored all the same. Being held therefore does not mean that a load succeeded.
    EXPECT_FALSE(AssetsManager::Load<Engine::TextAsset>(panel));
    EXPECT_TRUE(Held(panel));

    // The atlas and sprite names are joined into the location "Atlas/Cards/c01", and that is the
    // key to unload it by.
    ASSERT_TRUE(AssetsManager::GetSprite("Cards", "c01"));
    EXPECT_TRUE(Held("Atlas/Cards/c01"));
    EXPECT_TRUE(AssetsManager::IsHasAsset("Audio/click"));
    EXPECT_FALSE(AssetsManager::IsHasAsset("Audio/none"));
}

// The sound manager's clips are the asset manager's: held under their location, and released by
// its Unload (what a script's AssetsManager.Unload("Audio/click", true) calls).
TEST_F(AssetsManagerTest, SoundClipsAreHeldAndReleasedByTheAssetManager) {
    auto clip = Audio::SoundAssets::LoadClip("Audio/click");
    ASSERT_TRUE(clip);
    EXPECT_TRUE(Held("Audio/click"));
    EXPECT_TRUE(Audio::SoundAssets::IsHeld("Audio/click"));
    // Copied before the unload, since the table entry is gone afterwards and the handle's validity
    // could not be checked through it.
    const Packages::AssetHandle handle = AssetsManager::LoadedAssets().at("Audio/click");
    AssetsManager::Unload("Audio/click", true);
    EXPECT_FALSE(Held("Audio/click"));
    EXPECT_FALSE(Audio::SoundAssets::IsHeld("Audio/click"));
    EXPECT_FALSE(handle.IsValid()) << "the clip's hold is released";
    // Loading again after the release works and fills the same entry, which the sound side's own
    // Unload then removes.
    ASSERT_TRUE(Audio::SoundAssets::LoadClip("Audio/click"));
    Audio::SoundAssets::Unload("Audio/click", true);  // the sound manager's removal
    EXPECT_FALSE(Held("Audio/click"));
}

TEST_F(AssetsManagerTest, AsynchronousLoadsStoreOnlyWhatTheyFound) {
    // An empty location and an unknown one both complete with null. Unlike the synchronous load,
    // neither leaves an entry behind, and unloading such a location is harmless.
    EXPECT_EQ(Await(AssetsManager::LoadAsync<Engine::TextAsset>("")), nullptr);
    EXPECT_EQ(Await(AssetsManager::LoadAsync<Engine::TextAsset>("TextAsset/Config/None")), nullptr);
    EXPECT_FALSE(Held("TextAsset/Config/None"));
    AssetsManager::Unload("TextAsset/Config/None", false);

    auto hero = Await(AssetsManager::LoadAsync<Engine::TextAsset>("TextAsset/Config/Hero"));
    ASSERT_TRUE(hero);
    EXPECT_TRUE(Held("TextAsset/Config/Hero"));

    // Of the three requests, the first alone calls back. A wrong type and a missing asset end
    // without a callback, so a caller must not wait for one.
    std::vector<std::string> delivered;
    AssetsManager::LoadAsync("Prefab/UI/LoginPanel", typeid(Engine::Prefab),
                             [&](std::shared_ptr<Engine::Asset> a) { delivered.push_back(a->name); });
    AssetsManager::LoadAsync("Prefab/UI/LoginPanel", typeid(Engine::TextAsset),
                             [&](std::shared_ptr<Engine::Asset>) { delivered.push_back("wrong type"); });
    AssetsManager::LoadAsync("Prefab/None", typeid(Engine::Prefab),
                             [&](std::shared_ptr<Engine::Asset>) { delivered.push_back("missing"); });
    EXPECT_TRUE(delivered.empty()) << "callbacks come in a later frame";
    ASSERT_TRUE(Async::StepUntilRealtime([&] { return !delivered.empty(); }, 10));
    // The wait above ends at the first delivery. These extra frames give the other two requests
    // time to call back if they were going to.
    StepFrames(30);
    EXPECT_EQ(delivered, std::vector<std::string>{"LoginPanel"});
}

TEST_F(AssetsManagerTest, ScenesLoadByNameAndUnload) {
    EXPECT_TRUE(Async::RunUntilComplete(AssetsManager::UnloadScene(), 1)) << "no scene: completes at once";
    ASSERT_TRUE(ContentTest::Finish(AssetsManager::LoadSceneAsync("Battle", [](float) {})));
    // The scene handle is set by a load and null again after the unload, so it also tells whether
    // a scene is held.
    ASSERT_NE(AssetsManager::SceneOpHandle(), nullptr);
    EXPECT_TRUE(AssetsManager::SceneOpHandle()->IsLoaded());
    EXPECT_EQ(Engine::SceneManager::GetActiveScene().name, "Battle");
    ASSERT_TRUE(ContentTest::Finish(AssetsManager::UnloadScene()));
    EXPECT_EQ(AssetsManager::SceneOpHandle(), nullptr);
}

// Serves a small folder over local HTTP: a real 2x2 PNG whose first pixel has green 20, and a file
// with an image's name but plain text inside.
class AvatarTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ContentTest::StartLogger();
        const auto root = DataDir() / "www";
        std::filesystem::create_directories(root);
        Engine::Texture2D texture(2, 2);
        texture.SetPixel(0, 0, {10, 20, 30, 255});
        const auto png = texture.EncodeToPNG();
        ContentTest::WriteFile(root / "head.png", std::string(png.begin(), png.end()));
        ContentTest::WriteFile(root / "garbage.png", "not an image");
        m_server = std::make_unique<ContentServer::Server>(root.string());
    }
    void TearDown() override {
        // The server stops before the base teardown, so it is no longer serving files from
        // DataDir() while that runs.
        m_server.reset();
        EngineTest::TearDown();
    }
    // Steps frames until the condition holds and returns false when the time limit is reached
    // first, so a lost download fails the test instead of hanging it.
    bool Pump(const std::function<bool()>& done) { return Async::StepUntilRealtime(done, 10); }
    std::unique_ptr<ContentServer::Server> m_server;
};

TEST_F(AvatarTest, DownloadsOnceCachesAndReportsFailures) {
    const std::string url = m_server->BaseUrl() + "/head.png";
    std::shared_ptr<Engine::Texture2D> got;
    AssetsManager::DownloadTexture("p1", url, [&](auto texture) { got = texture; });
    ASSERT_TRUE(Pump([&] { return got != nullptr; }));
    EXPECT_EQ(got->GetPixel(0, 0).g, 20);
    EXPECT_TRUE(Log().Contains("下载头像: " + url));
    const size_t requests = m_server->RequestLog().size();

    std::shared_ptr<Engine::Texture2D> cached;
    // There is no Pump here: the callback runs inside the call, and the unchanged request count
    // shows that the server was not asked again.
    AssetsManager::DownloadTexture("p1", url, [&](auto texture) { cached = texture; });
    EXPECT_EQ(cached, got) << "answered from the cache at once";
    EXPECT_EQ(m_server->RequestLog().size(), requests);

    bool called = false;
    const std::string missing = m_server->BaseUrl() + "/none.png";
    AssetsManager::DownloadTexture("p2", missing, [&](auto) { called = true; });
    // The failed download is awaited through its log line, because its callback does not run.
    ASSERT_TRUE(Pump([&] { return Log().Contains("DownloadOrLoadTexture Error: " + missing); }));
    // A body that is not an image: no callback, nothing cached, no error line.
    // Counted before the request starts: the server may log it before DownloadTexture returns.
    const size_t before = m_server->RequestLog().size();
    AssetsManager::DownloadTexture("p3", m_server->BaseUrl() + "/garbage.png", [&](auto) { called = true; });
    ASSERT_TRUE(Pump([&] { return m_server->RequestLog().size() > before; }));
    StepFrames(10);
    // Covers both failures, the missing file and the unreadable image, since they share the flag.
    EXPECT_FALSE(called);
    // Uses the id that failed before, now with a good address. The flag is still false here, so it
    // can become true through a successful download.
    AssetsManager::DownloadTexture("p2", url, [&](auto) { called = true; });
    ASSERT_TRUE(Pump([&] { return called; })) << "the failure was not cached";
}

}  // namespace
