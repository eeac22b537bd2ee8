// Loading in the three modes: asset types, handles and their counts, asynchronous loads that
// finish in a later frame, scenes, and locations that would leave the content root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PackagesFixture.h"
#include "engine/Prefab.h"
#include "engine/SceneManager.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"
#include "engine/Time.h"
#include "engine/audio/AudioClip.h"
#include "packages/PackageSystem.h"
#include "packages/loading/Assets.h"

namespace PackagesTest {
namespace {
using Packages::AssetHandle;
using Packages::EPlayMode;
using Packages::PackageSystem;

// Brings the package system up on the sample content in a chosen mode, then loads from it by
// location and checks the handles that come back. InitMode packs version 1 and then either runs
// the whole host update or initializes straight from local folders. The TEST_P tests run in each
// of the three modes with the same expectations, so a location has to mean the same in all of
// them. Handle and scene tests pick the offline mode themselves, and pump frames until an
// asynchronous handle is done before they read its asset or error. The last test skips InitMode
// and builds a small project of broken files.
class LoadingTest : public PackagesFixture, public ::testing::WithParamInterface<EPlayMode> {
protected:
    void InitMode(EPlayMode mode) {
        auto report = Pack(1);
        if (mode == EPlayMode::Host) {
            InitHost();
            // InitHost alone leaves no active version on an empty cache, so the full update has to
            // run before anything can be loaded.
            ASSERT_TRUE(UpdateAll()->Succeeded());
            return;
        }
        Packages::InitializeParameters p;
        p.mode = mode;
        // Both roots are set whichever mode is asked for: the packed output here, and the unpacked
        // sample content below.
        p.builtinRoot = report.outputDir;
        p.developmentRoot = (QovTest::SampleDir() / "content").string();
        auto op = PackageSystem::Initialize(p);
        ASSERT_TRUE(Await(op));
        ASSERT_TRUE(op->Succeeded()) << op->Error();
    }
};

TEST_P(LoadingTest, EveryAssetTypeLoadsSynchronously) {
    InitMode(GetParam());
    // Locations leave out the file extension, so Hero.txt is loaded as Hero; scenes are the
    // exception and keep theirs.
    auto text = PackageSystem::LoadAssetSyncAs<Engine::TextAsset>("TextAsset/Config/Hero");
    ASSERT_TRUE(text);
    EXPECT_NE(text->text().find("Knight"), std::string::npos);
    auto dll = PackageSystem::LoadAssetSyncAs<Engine::TextAsset>("TextAsset/DLL/HotUpdateScripts.dll");
    ASSERT_TRUE(dll);
    EXPECT_FALSE(dll->bytes.empty());
    auto prefab = PackageSystem::LoadAssetSyncAs<Engine::Prefab>("Prefab/UI/LoginPanel");
    ASSERT_TRUE(prefab);
    auto texture = PackageSystem::LoadAssetSyncAs<Engine::Texture2D>("Atlas/Cards");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 16);
    auto sprite = PackageSystem::LoadAssetSyncAs<Packages::SpriteAsset>("Atlas/Cards/c02");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->texture, texture) << "a sprite shares its atlas texture";
    // The atlas is 16 wide, so this sprite starts halfway across: it has its own rectangle on the
    // shared texture.
    EXPECT_EQ(sprite->rect.x, 8);
    auto clip = PackageSystem::LoadAssetSyncAs<Engine::AudioClip>("Audio/click");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frequency(), 22050);
    // 0.05 s at 22050 Hz would be 1102.5 samples, which no clip can hold exactly, so the length is
    // compared with a tolerance.
    EXPECT_NEAR(clip->length(), 0.05f, 0.001f);
    auto skeleton = PackageSystem::LoadAssetSyncAs<Packages::SkeletonDataAsset>("Skeleton/hero");
    ASSERT_TRUE(skeleton);
    EXPECT_TRUE(skeleton->document.contains("bones"));
    ASSERT_TRUE(skeleton->data) << "skeleton documents are read when loaded";
    EXPECT_NE(skeleton->data->FindAnimation("attack"), nullptr);
    auto info = PackageSystem::GetAssetInfo("Scene/Battle.scene");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type, Packages::AssetType::Scene);
    EXPECT_FALSE(PackageSystem::GetAssetInfo("Scene/Nothing.scene"));
    // A missing asset still gives a handle to ask; only its object is null.
    EXPECT_FALSE(PackageSystem::LoadAssetSync("TextAsset/Config/Missing").AssetObject());
}

TEST_P(LoadingTest, LocationsOutsideTheRootAreRefused) {
    InitMode(GetParam());
    // The string with a NUL inside is built with its length, 4 + 1 + 5 = 10. Without it the text
    // would end at the NUL, and plain "Text" would be tested instead.
    const std::string cases[] = {"../secret",
                                 "TextAsset/../../etc/passwd",
                                 "/etc/passwd",
                                 std::string("Text\0Asset", 10),
                                 "TextAsset\\Config\\Hero",
                                 "",
                                 "TextAsset//Config"};
    for (const std::string& location : cases) {
        // Cleared for each location, so that the word "refused" has to come from this load and not
        // from an earlier one.
        Log().Clear();
        AssetHandle h = PackageSystem::LoadAssetSync(location);
        EXPECT_FALSE(h.AssetObject()) << location;
        EXPECT_FALSE(h.LastError().empty()) << location;
        EXPECT_TRUE(Log().Contains("refused")) << location;
        EXPECT_FALSE(PackageSystem::GetAssetInfo(location)) << location;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, LoadingTest,
                         ::testing::Values(EPlayMode::Development, EPlayMode::Offline, EPlayMode::Host),
                         [](const auto& info) {
                             // The names become part of the test names, where GoogleTest wants
                             // them unique and made of letters, digits or underscores.
                             switch (info.param) {
                                 case EPlayMode::Development:
                                     return std::string("Development");
                                 case EPlayMode::Offline:
                                     return std::string("Offline");
                                 default:
                                     return std::string("Host");
                             }
                         });

// Inherits the mode parameter but runs under TEST_F, where no parameter is set. Its tests must
// therefore pass a mode to InitMode and not call GetParam.
class HandleTest : public LoadingTest {};

TEST_F(HandleTest, HandlesCountHoldsAndUnloadUnusedFreesReleasedAssets) {
    InitMode(EPlayMode::Offline);
    AssetHandle a = PackageSystem::LoadAssetSync("TextAsset/Config/Hero");
    AssetHandle b = PackageSystem::LoadAssetSync("TextAsset/Config/Hero");
    // Two loads of one location give the same object, which counts as one loaded asset however
    // many handles hold it.
    EXPECT_EQ(a.AssetObject(), b.AssetObject());
    EXPECT_EQ(PackageSystem::LoadedAssetCount(), 1u);
    a.Release();
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(a.AssetObject());
    // If this lowered the count again, the holds would go from 2 to 1 to 0 and the asset would be
    // unloaded while b still uses it.
    a.Release();  // a second release does nothing
    PackageSystem::UnloadUnusedAssets();
    EXPECT_EQ(PackageSystem::LoadedAssetCount(), 1u) << "b still holds the asset";
    b.Release();
    PackageSystem::UnloadUnusedAssets();
    EXPECT_EQ(PackageSystem::LoadedAssetCount(), 0u);
    {
        AssetHandle c = PackageSystem::LoadAssetSync("TextAsset/Config/Item");
    }  // the last copy going away drops its hold
    PackageSystem::UnloadUnusedAssets();
    EXPECT_EQ(PackageSystem::LoadedAssetCount(), 0u);
}

TEST_F(HandleTest, AsynchronousLoadsFinishInALaterFrame) {
    InitMode(EPlayMode::Offline);
    for (const char* location : {"Atlas/Cards/c01", "TextAsset/Config/Hero", "TextAsset/Config/Missing"}) {
        int started = Engine::Time::frameCount();
        AssetHandle h = PackageSystem::LoadAssetAsync(location);
        // Even a load that could finish at once must not be done when the call returns, so callers
        // can rely on one order of events.
        EXPECT_FALSE(h.IsDone());
        int doneFrame = 0;
        ASSERT_TRUE(PumpUntil([&] {
            // 0 stands for "not seen done yet", so only the first frame in which the handle is
            // done gets recorded.
            if (h.IsDone() && !doneFrame) doneFrame = Engine::Time::frameCount();
            return h.IsDone();
        }));
        EXPECT_GT(doneFrame, started) << location;
        // A missing asset also has to become done, just without an object; otherwise whoever waits
        // for it would wait for good.
        EXPECT_EQ(static_cast<bool>(h.AssetObject()), std::string(location) != "TextAsset/Config/Missing")
            << location;
    }
    // Already loaded: still done only in a later frame, and the same object.
    AssetHandle sync = PackageSystem::LoadAssetSync("TextAsset/Config/Hero");
    // The sync handle above keeps the asset loaded, so this request finds it in memory. It still
    // takes one frame, and one has to be enough.
    AssetHandle again = PackageSystem::LoadAssetAsync("TextAsset/Config/Hero");
    EXPECT_FALSE(again.IsDone());
    StepFrames(1);
    ASSERT_TRUE(again.IsDone());
    EXPECT_EQ(again.AssetObject(), sync.AssetObject());
    auto sprite = PackageSystem::LoadAssetSyncAs<Packages::SpriteAsset>("Atlas/Cards/c01");
    ASSERT_TRUE(sprite && sprite->texture);
}

TEST_F(HandleTest, SceneLoadBuildsTheSceneAndUnloads) {
    InitMode(EPlayMode::Offline);
    auto scene = PackageSystem::LoadSceneAsync("Scene/Battle.scene", true, 100);
    EXPECT_FALSE(scene.IsDone());
    ASSERT_TRUE(PumpUntil([&] { return scene.IsDone(); }));
    StepFrames(1);
    ASSERT_TRUE(scene.IsLoaded()) << scene.LastError();
    // The scene's name is its file name without folder and extension.
    EXPECT_EQ(Engine::SceneManager::GetActiveScene().name, "Battle");
    auto unload = scene.UnloadAsync();
    ASSERT_TRUE(Await(unload));
    EXPECT_TRUE(unload->Succeeded());
    // Unloading also ends the handle, so it can't be used to reach the scene afterwards.
    EXPECT_FALSE(scene.IsValid());

    auto missing = PackageSystem::LoadSceneAsync("Scene/Nowhere.scene");
    // A scene that doesn't exist still becomes done; IsLoaded is what tells it from a loaded one.
    ASSERT_TRUE(PumpUntil([&] { return missing.IsDone(); }));
    EXPECT_FALSE(missing.IsLoaded());
}

}  // namespace
}  // namespace PackagesTest

namespace PackagesTest {
namespace {

// Broken content gives a handle without an asset and a warning, never a crash.
TEST_F(PackagesFixture, BrokenAssetBytesLoadNothing) {
    namespace fs = std::filesystem;
    fs::path project = DataDir() / "project";
    // Locations are relative to Assets/Bundles below the development root, so Bad/image finds
    // Assets/Bundles/Bad/image.png in this project.
    fs::path root = project / "Assets" / "Bundles";
    fs::create_directories(root / "Bad");
    // The PNG and Ogg entries begin with the right signature, so a check of the first bytes alone
    // would let them pass. The WAV string gives its length, 20, because it holds zero bytes:
    // without it the text would stop after 5 characters.
    const std::pair<const char*, std::string> files[] = {
        {"Bad/image.png", "\x89PNG\r\n\x1a\nnot really"},
        {"Bad/sound.wav", std::string("RIFF\x10\0\0\0WAVEfmt \xff\xff\xff\xff", 20)},  // chunk past the end
        {"Bad/music.ogg", "OggS and nothing else"},
        {"Bad/panel.prefab", "{\"format\": \"qov-prefab\""},
        {"Bad/hero.skeleton", "[1, 2]"},
        {"Bad/old.skeleton", R"({"format": "qov-skeleton", "version": 2, "bones": [{"name": "root"}]})"},
        {"Bad/level.scene", "not json"},
    };
    // Binary mode keeps line ends as written, and each temporary stream closes at the end of its
    // statement, so the bytes are in the files before the system starts.
    for (const auto& [name, bytes] : files)
        std::ofstream(root / name, std::ios::binary) << bytes;
    std::ofstream(root / "Bad" / "title.ttf", std::ios::binary) << "font bytes";
    Packages::InitializeParameters p;
    p.mode = EPlayMode::Development;
    p.developmentRoot = project.string();
    auto init = PackageSystem::Initialize(p);
    ASSERT_TRUE(Await(init));
    for (const char* location :
         {"Bad/image", "Bad/sound", "Bad/music", "Bad/panel", "Bad/hero", "Bad/old", "Bad/level.scene"}) {
        Log().Clear();
        AssetHandle h = PackageSystem::LoadAssetSync(location);
        EXPECT_FALSE(h.AssetObject()) << location;
        EXPECT_NE(h.LastError().find(location), std::string::npos) << h.LastError();
        // Exactly one warning for each load: a failure must be neither silent nor reported twice.
        EXPECT_EQ(Log().CountType(Engine::LogType::Warning), 1) << location;
    }
    // Font bytes are handed over as they are and not parsed by the load, so this file loads
    // although it is no font. That is why it is not among the locations above.
    auto font = PackageSystem::LoadAssetSyncAs<Packages::FontAsset>("Bad/title");
    ASSERT_TRUE(font);
    EXPECT_EQ(std::string(font->bytes.begin(), font->bytes.end()), "font bytes");
}

}  // namespace
}  // namespace PackagesTest
