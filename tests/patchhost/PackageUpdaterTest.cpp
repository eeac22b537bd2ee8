// The patch host and its windows: the updater's boxes and answers through the real patch flow
// against the content server, its texts and sizes, and the English patch window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ContentTestSupport.h"
#include "PackagesFixture.h"
#include "app/StartupScreen.h"
#include "content/PatchEventMessageDefine.h"
#include "content/PatchUpdater.h"
#include "core/EventManager.h"
#include "engine/DeviceProfile.h"
#include "engine/Prefab.h"
#include "engine/RectTransform.h"
#include "engine/Resources.h"
#include "engine/Transform.h"
#include "packages/FileUtil.h"
#include "packages/formats/Ed25519.h"
#include "patchhost/PackageUpdater.h"
#include "patchhost/PatchWindow.h"

namespace {
using Core::PackageUpdater;
using Core::PatchUpdater;
using Messages = Core::PatchEventMessageDefine;

// The messages are not aggregates (virtual base): small makers.
Messages::PatchStatesChange State(Core::EPatchStates state) {
    Messages::PatchStatesChange m;
    m.CurrentStates = state;
    return m;
}
// The size stays in raw bytes and the receiver turns it into megabytes, so 3670016 is shown as
// 3.5.
Messages::FoundUpdateFiles Found(std::int32_t count, std::int64_t bytes) {
    Messages::FoundUpdateFiles m;
    m.TotalCount = count;
    m.TotalSizeBytes = bytes;
    return m;
}
// Each pair gives the total before the current value: Progress(8, 3, 6291456, 1572864) means 3 of
// 8 files and 1.5 of 6.0 MB. All four arguments are integers, so a swapped pair still compiles.
Messages::DownloadProgressUpdate Progress(std::int32_t total, std::int32_t current, std::int64_t totalBytes,
                                          std::int64_t currentBytes) {
    Messages::DownloadProgressUpdate m;
    m.TotalDownloadCount = total;
    m.CurrentDownloadCount = current;
    m.TotalDownloadSizeBytes = totalBytes;
    m.CurrentDownloadSizeBytes = currentBytes;
    return m;
}
Messages::WebFileDownloadFailed FileFailed(std::string name) {
    Messages::WebFileDownloadFailed m;
    m.Name = std::move(name);
    return m;
}

// Closes the color tag that the start of the question opens. The tests build the whole text as
// start, size, then this tail, so it has to match the updater's text to the character.
const std::string kFoundTail = "MB</color>)\n若使用移动网络需消耗流量，请确认是否更新？";

class UpdaterFixture : public PackagesTest::PackagesFixture {
protected:
    void SetUp() override {
        // The base goes first, because the settings below are taken from its m_server and
        // m_cacheRoot.
        PackagesFixture::SetUp();
        ContentTest::StartLogger();
        ContentTest::RegisterAll();
        m_config = ContentTest::MakeApp();
        // These two flags select the Host mode. The offline tests change only isHotUpdate and do
        // so before InitializeAsync.
        m_config->isDevelopment = false;
        m_config->isHotUpdate = true;
        m_config->RemoteChannel = Startup::RemoteChannel::mobile_release;
        m_config->AssetServerUrl = m_server->BaseUrl();
        // The settings are reached through a static function and held by reference, so the tests
        // can still change the key or the built-in root after SetUp, as long as InitializeAsync
        // has not been called yet.
        auto& settings = PackageUpdater::Settings();
        settings.cacheRoot = m_cacheRoot.string();
        settings.publicKeyPem = PackagesTest::TestKeys().publicPem;
        // The start-up screen the updater reports to.
        auto* screenGo = Engine::GameObject::CreateUI("StartupScreen");
        m_screen = screenGo->AddComponent<Startup::StartupScreen>();
        m_screen->_txtMessage = Engine::Ref<Engine::Text>(
            Engine::GameObject::CreateUI("Message", screenGo)->AddComponent<Engine::Text>());
        m_updater = Engine::GameObject::Create("Updater")->AddComponent<PackageUpdater>();
    }
    std::string Message() const { return m_screen->_txtMessage->text; }

    // Runs InitializeAsync, answering each box with answer(text) (true: sure, false: cancel),
    // until the task completes or a quit is requested.
    bool RunUpdater(const std::function<bool(const std::string&)>& answer) {
        // The task is kept in the fixture because RunUpdater may return on a quit while the task
        // is still unfinished; the tests look at it afterwards.
        m_task = m_updater->InitializeAsync(m_config);
        return PumpUntil(
            [&] {
                // The condition doubles as the player: each poll that finds a box records it and
                // answers it at once. Text and label are pushed together, so the same index in
                // m_boxes and m_labels belongs to the same box.
                if (Core::HotUpdateMsgBoxPanel::IsShowing()) {
                    m_boxes.push_back(ContentTest::BoxText());
                    m_labels.push_back(Core::HotUpdateMsgBoxPanel::Instance()->_txtCancelBtnName->text);
                    // The answer function runs before the button is pressed. A test can therefore
                    // repair the server inside it and have the retry meet the repaired state.
                    if (answer(m_boxes.back()))
                        ContentTest::PressSure();
                    else
                        ContentTest::PressCancel();
                }
                // A cancelled flow need not complete its task, so the quit request has to end the
                // wait as well.
                return m_task.IsCompleted() || Engine::Application::isQuitRequested();
            },
            60);
    }
    std::shared_ptr<Startup::AppConfig> m_config;
    Startup::StartupScreen* m_screen = nullptr;
    PackageUpdater* m_updater = nullptr;
    Async::Task<void> m_task;
    std::vector<std::string> m_boxes, m_labels;
};

TEST_F(UpdaterFixture, HostModeRunsTheFlowAndAsksBeforeDownloading) {
    auto report = Pack(1);
    ASSERT_TRUE(RunUpdater([](const std::string&) { return true; }));
    ASSERT_TRUE(m_task.IsCompleted());
    // Result throws what a faulted task failed with. Without this call a start-up that ended in an
    // error would still count as completed.
    m_task.Result();
    EXPECT_TRUE(PatchUpdater::IsCompleted());
    EXPECT_EQ(PatchUpdater::ResourceVersion(), 1);
    EXPECT_EQ(PackageUpdater::Instance(), m_updater);
    // Repeats the box's own calculation: bytes divided by 1048576, raised to at least 0.1. A
    // package of 1000 bytes would give about 0.00095 and is therefore shown as 0.1.
    const float mb = std::max(0.1f, static_cast<float>(report.packageBytes) / 1048576.0f);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "检测到可更新资源(约: <color=yellow>" + PackageUpdater::FormatMB(mb) + kFoundTail);
    // The download question labels its cancel button differently from the failure boxes, which the
    // failure test below expects to say "取消".
    EXPECT_EQ(m_labels[0], "退出");
    EXPECT_EQ(Message(), "资源加载完成!!!");
    EXPECT_FLOAT_EQ(m_screen->mProgress, 1.0f);
    EXPECT_TRUE(Log().Contains("资源系统运行模式：Host"));
    // The address is made of the server's base, the channel, the application version and the
    // platform.
    EXPECT_TRUE(Log().Contains(m_server->BaseUrl() + "/mobile_release/1.0.0/Android"));

    // Destroying the updater removes its listeners and clears Instance.
    Engine::Object::Destroy(m_updater);
    // A frame passes before the checks so that the destruction has taken effect.
    StepFrames(1);
    EXPECT_EQ(PackageUpdater::Instance(), nullptr);
    // A listener still registered would replace the text with "正在加载资源...", so the unchanged
    // message shows that it is gone.
    Core::EventManager::SendMessage(State(Core::EPatchStates::UpdateStaticVersion));
    EXPECT_EQ(Message(), "资源加载完成!!!");
}

TEST_F(UpdaterFixture, DecliningTheDownloadQuitsWithoutDownloading) {
    Pack(1);
    ASSERT_TRUE(RunUpdater([](const std::string&) { return false; }));
    EXPECT_TRUE(Engine::Application::isQuitRequested());
    // The extra frames give the flow the chance to go on by itself; only after them do the checks
    // below show that it really stopped.
    StepFrames(30);
    EXPECT_FALSE(PatchUpdater::IsCompleted());
    // The state machine logs its changes, so the missing entry shows that the download state was
    // never entered from the downloader step.
    EXPECT_FALSE(Log().Contains("FSM change FsmCreateDownloader to FsmDownloadWebFiles"));
    // With no version activated the package system reports -1.
    EXPECT_EQ(Packages::PackageSystem::ActiveResourceVersion(), -1);
}

struct FailureCase {
    // Becomes the last part of the test's name, so it must be unique and made of characters
    // GoogleTest accepts there.
    const char* name;
    // The piece of a file name that picks the requests to be disturbed, such as "audio_" for one
    // package.
    const char* path;
    ContentServer::Fault fault;
    std::string box;  // start of the failure box's text
    // True presses sure on the failure box and expects the flow to complete; false presses cancel
    // and expects a quit.
    bool retry;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class UpdaterFailureTest : public UpdaterFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdaterFailureTest, SureRetriesAndCancelQuits) {
    const FailureCase& c = GetParam();
    Pack(1);
    // The fault is in place before the updater starts, so the first attempt already runs into it.
    m_server->AddFault({c.path, c.fault, -1});
    bool failureSeen = false;
    ASSERT_TRUE(RunUpdater([&](const std::string& text) {
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        // The file cases need that, because the rest of the package's name follows "audio_" in the
        // box.
        if (text.rfind(c.box, 0) != 0) return true;  // the download question
        failureSeen = true;
        // The server is repaired before the answer is returned, so a retry succeeds and the run
        // can end.
        m_server->ClearFaults();
        return c.retry;
    }));
    EXPECT_TRUE(failureSeen);
    // Looks up the first failure box and reads the label at the same index. For a version or
    // manifest fault that is index 0; for a file fault the download question comes first and the
    // failure is at index 1.
    EXPECT_EQ(m_labels[std::find_if(m_boxes.begin(), m_boxes.end(),
                                    [&](const std::string& b) { return b.rfind(c.box, 0) == 0; }) -
                       m_boxes.begin()],
              "取消");
    if (c.retry) {
        EXPECT_TRUE(m_task.IsCompleted());
        EXPECT_TRUE(PatchUpdater::IsCompleted());
        EXPECT_FALSE(Engine::Application::isQuitRequested());
    } else {
        EXPECT_TRUE(Engine::Application::isQuitRequested()) << "cancel must not leave the flow waiting";
        EXPECT_FALSE(PatchUpdater::IsCompleted());
    }
}

// Three steps of the flow are disturbed in three ways, each with both answers. The first two steps
// share one text, while a failed file is named in its box.
INSTANTIATE_TEST_SUITE_P(
    Boxes, UpdaterFailureTest,
    ::testing::Values(FailureCase{"VersionRetry", ".version", ContentServer::Fault::ServerError,
                                  "更新资源失败,请检查网络状态", true},
                      FailureCase{"VersionCancel", ".version", ContentServer::Fault::ServerError,
                                  "更新资源失败,请检查网络状态", false},
                      FailureCase{"ManifestRetry", ".manifest", ContentServer::Fault::NotFound,
                                  "更新资源失败,请检查网络状态", true},
                      FailureCase{"ManifestCancel", ".manifest", ContentServer::Fault::NotFound,
                                  "更新资源失败,请检查网络状态", false},
                      FailureCase{"FileRetry", "audio_", ContentServer::Fault::WrongBytes,
                                  "文件下载失败 : audio_", true},
                      FailureCase{"FileCancel", "audio_", ContentServer::Fault::WrongBytes,
                                  "文件下载失败 : audio_", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a key in the settings the built-in resource ContentPublicKey signs off the version
// file: the right key lets the flow through, another key stops it at the version step.
class UpdaterKeyTest : public UpdaterFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(UpdaterKeyTest, HostModeTakesTheBuiltInPublicKey) {
    const bool rightKey = GetParam();
    Pack(1);
    const auto resources = DataDir() / "builtin";
    // The key file is written below, so the test works on a copy and the shared samples stay as
    // they are.
    std::filesystem::copy(QovTest::SampleDir() / "BuiltinResources", resources,
                          std::filesystem::copy_options::recursive);
    // The root is switched before the updater starts, so that its key lookup reads the copy.
    Engine::Resources::SetRoot(resources.string());
    // SetUp stored the matching key here; left in place, it would let even the "Other" case
    // through.
    PackageUpdater::Settings().publicKeyPem.clear();
    // The other key is a well-formed one from a fresh pair, so the refusal comes from a signature
    // that does not match and not from an unreadable key.
    ContentTest::WriteFile(
        resources / "ContentPublicKey.txt",
        rightKey ? PackagesTest::TestKeys().publicPem : Packages::Ed25519::GenerateKeyPair().second);
    bool versionRefused = false;
    ASSERT_TRUE(RunUpdater([&](const std::string& text) {
        // The flag stays set once the failure text has appeared. With the right key the only
        // question is the download, which gets a yes; with the other key the version box comes
        // first and gets a no.
        versionRefused = versionRefused || text == "更新资源失败,请检查网络状态";
        return !versionRefused;  // download: yes; a refused version: quit
    }));
    EXPECT_EQ(versionRefused, !rightKey);
    EXPECT_EQ(PatchUpdater::IsCompleted(), rightKey);
}
INSTANTIATE_TEST_SUITE_P(Keys, UpdaterKeyTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Right" : "Other"; });

TEST_F(UpdaterFixture, OfflineModeRunsNoFlow) {
    m_config->isHotUpdate = false;
    auto task = m_updater->InitializeAsync(m_config);
    ASSERT_TRUE(PumpUntil([&] { return task.IsCompleted(); }));
    task.Result();
    EXPECT_TRUE(Log().Contains("资源系统运行模式：Offline"));
    // Without the patch flow the resource version stays 0, where the Host run reports the packed
    // version 1.
    EXPECT_EQ(PatchUpdater::ResourceVersion(), 0);
    EXPECT_FALSE(Log().Contains("开始补丁更新..."));
    // In Host mode this message would write "资源加载完成!!!"; the empty text shows that offline mode
    // registers nothing.
    Core::EventManager::SendMessage(State(Core::EPatchStates::PatchDone));
    EXPECT_EQ(Message(), "") << "no listeners";
}

TEST_F(UpdaterFixture, DamagedShippedContentEndsTheStartUp) {
    // One byte of the shipped hot-fix assembly changed in place: the start-up fails here (its
    // failure box follows) instead of running bytes that were never published.
    auto report = Pack(1);
    // The raw bytes serve as a search pattern, so only an output file that holds the assembly byte
    // for byte is changed by the loop.
    const std::string assembly =
        *Packages::FileUtil::ReadFile((SourceCopy() / "TextAsset/DLL/HotUpdateScripts.dll.bytes").string());
    for (const auto& e : std::filesystem::directory_iterator(report.outputDir)) {
        std::string bytes = *Packages::FileUtil::ReadFile(e.path().string());
        const size_t at = bytes.find(assembly);
        if (at == std::string::npos) continue;
        // Flips a single bit in the middle of the assembly. The file keeps its length, so a
        // comparison of sizes could not notice the change.
        bytes[at + assembly.size() / 2] ^= 0x20;
        std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << bytes;
    }
    // Offline mode with the damaged output as built-in root: the content comes from there and no
    // download can replace it.
    m_config->isHotUpdate = false;
    PackageUpdater::Settings().builtinRoot = report.outputDir;
    auto task = m_updater->InitializeAsync(m_config);
    ASSERT_TRUE(PumpUntil([&] { return task.IsCompleted(); }));
    // Must hold before the try block: if the task had not faulted, Result would not throw and the
    // check of the text would be skipped.
    ASSERT_TRUE(task.IsFaulted());
    try {
        task.Result();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
    }
}

TEST_F(UpdaterFixture, TextsAndSizes) {
    // The profile is copied, changed and set back as a whole. Its version is what appears in the
    // address as 1.2.3.
    Engine::DeviceProfile profile = Engine::Device::Profile();
    profile.version = "1.2.3";
    Engine::Device::SetProfile(profile);
    m_config->AssetServerUrl = "https://cdn.example";
    EXPECT_EQ(PackageUpdater::GetHostServerURL(*m_config),
              "https://cdn.example/mobile_release/1.2.3/Android");

    // InitializeAsync does not run in this test, so the screen is assigned by hand before the
    // handler is called directly.
    m_updater->startupScreen = m_screen;
    const std::vector<std::pair<Core::EPatchStates, std::string>> states = {
        {Core::EPatchStates::UpdateStaticVersion, "正在加载资源..."},
        {Core::EPatchStates::UpdateManifest, "正在更新资源..."},
        {Core::EPatchStates::CreateDownloader, "正在更新资源..."},
        {Core::EPatchStates::DownloadWebFiles, "正在下载资源..."},
        {Core::EPatchStates::PatchDone, "资源加载完成!!!"}};
    for (const auto& [state, text] : states) {
        m_updater->OnHandleEvent(State(state));
        EXPECT_EQ(Message(), text);
    }
    // The value 9 is none of the states above; an unknown state has to throw instead of leaving an
    // old text on the screen.
    EXPECT_THROW(m_updater->OnHandleEvent(State(static_cast<Core::EPatchStates>(9))),
                 Core::NotImplementedException);
    // A bare base message matches none of the handled types and is refused in the same way.
    EXPECT_THROW(m_updater->OnHandleEvent(Core::IEventMessage()), Core::NotImplementedException);

    // 3670016 / 1048576 is 3.5 and is shown unchanged, while 1000 and 0 bytes are both raised to
    // 0.1, so the question never offers 0.0 MB.
    for (const auto& [bytes, shown] : std::vector<std::pair<std::int64_t, std::string>>{
             {1000, "0.1"}, {3670016, "3.5"}, {0, "0.1"}, {1048576LL * 1024, "1024.0"}}) {
        m_updater->OnHandleEvent(Found(3, bytes));
        EXPECT_EQ(ContentTest::BoxText(), "检测到可更新资源(约: <color=yellow>" + shown + kFoundTail);
    }
    // The bar follows the number of files, 3 / 8 = 0.375; by bytes it would be 1572864 / 6291456 =
    // 0.25. The text uses the bytes.
    m_updater->OnHandleEvent(Progress(8, 3, 6291456, 1572864));
    EXPECT_FLOAT_EQ(m_screen->mProgress, 0.375f);
    EXPECT_EQ(Message(), "1.5MB/6.0MB");
    m_updater->OnHandleEvent(Progress(8, 0, 6291456, 1000));
    EXPECT_EQ(Message(), "0.0MB/6.0MB") << "progress sizes are not raised";

    // The single box shows only the latest of two failures.
    m_updater->OnHandleEvent(Messages::StaticVersionUpdateFailed());
    m_updater->OnHandleEvent(FileFailed("level1_abc.pkg"));
    EXPECT_EQ(ContentTest::BoxText(), "文件下载失败 : level1_abc.pkg");
}

// Drives the window through its messages alone, without a server or a running patch flow.
class PatchWindowTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ContentTest::StartLogger();
        ContentTest::RegisterAll();
        auto prefab = Engine::Resources::LoadPrefab("PatchWindow");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // m_window without checking it again.
        ASSERT_TRUE(prefab);
        auto* go = prefab->Instantiate();
        ASSERT_NE(go, nullptr);
        m_window = go->GetComponent<Core::PatchWindow>();
        ASSERT_NE(m_window, nullptr);
    }
    std::string Tips() const { return m_window->Tips()->text; }
    // Finds the text by the child's name, so renaming "txt_content" in the prefab breaks this
    // helper.
    static std::string TextOf(const Core::PatchWindow::MessageBox& box) {
        return box.Object()
            ->transform()
            ->Find("txt_content")
            ->gameObject()
            ->GetComponent<Engine::Text>()
            ->text;
    }
    Core::PatchWindow* m_window = nullptr;
};

TEST_F(PatchWindowTest, AnswersInEnglishWithABoxPerMessage) {
    EXPECT_EQ(Tips(), "Initializing the game world !");
    const std::vector<std::pair<Core::EPatchStates, std::string>> states = {
        {Core::EPatchStates::UpdateStaticVersion, "Update static version."},
        {Core::EPatchStates::UpdateManifest, "Update patch manifest."},
        {Core::EPatchStates::CreateDownloader, "Check download contents."},
        {Core::EPatchStates::DownloadWebFiles, "Downloading patch files."},
        {Core::EPatchStates::PatchDone, "Welcome to game world !"}};
    for (const auto& [state, text] : states) {
        // Sent through the event manager, so the window's registration is tested along with its
        // handler. The text is checked with no frame in between: delivery happens within the call.
        Core::EventManager::SendMessage(State(state));
        EXPECT_EQ(Tips(), text);
    }
    Core::EventManager::SendMessage(Progress(8, 3, 6291456, 1572864));
    EXPECT_EQ(Tips(), "3/8 1.5MB/6.0MB");
    // As in the updater, the bar shows files (3 / 8) and not bytes.
    EXPECT_FLOAT_EQ(m_window->ProgressBar()->value(), 0.375f);

    Core::EventManager::SendMessage(Found(4, 1000));
    Core::EventManager::SendMessage(Messages::PatchManifestUpdateFailed());
    // Held by reference, so the later size checks see boxes added after this line.
    const auto& boxes = m_window->Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(TextOf(*boxes[0]), "Found update patch files, Total count 4 Total szie 0.1MB");
    EXPECT_EQ(TextOf(*boxes[1]), "Failed to update patch manifest, please check the network status.");
    Engine::Transform* parent = boxes[1]->Object()->transform()->parent();
    // The last sibling is drawn over the others, so the newest box covers the older ones.
    EXPECT_EQ(boxes[1]->Object()->transform()->GetSiblingIndex(), parent->childCount() - 1)
        << "newest in front";
    auto* yes = boxes[1]->Object()->transform()->Find("btn_yes")->gameObject();
    // With one button, btn_yes sits in the middle and btn_no is switched off; the two-button box
    // below moves btn_yes to -178.
    EXPECT_EQ(yes->rectTransform()->anchoredPosition.x, 0.0f);
    EXPECT_FALSE(boxes[1]->Object()->transform()->Find("btn_no")->gameObject()->activeSelf());

    // Yes hides the box; the next message reuses it.
    yes->GetComponent<Engine::Button>()->onClick.Invoke();
    EXPECT_FALSE(boxes[1]->IsActive());
    Core::EventManager::SendMessage(FileFailed("audio_1.pkg"));
    // The first box is still open, so the hidden second one is taken again and the count stays at
    // 2.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(TextOf(*boxes[1]), "Failed to download file : audio_1.pkg");

    bool no = false;
    m_window->ShowMessageBox(
        "two buttons", [] {}, [&] { no = true; });
    // Both earlier boxes are showing, so a third has to be created.
    ASSERT_EQ(boxes.size(), 3u);
    auto* third = boxes[2]->Object()->transform();
    EXPECT_EQ(third->Find("btn_yes")->gameObject()->rectTransform()->anchoredPosition.x, -178.0f);
    third->Find("btn_no")->gameObject()->GetComponent<Engine::Button>()->onClick.Invoke();
    EXPECT_TRUE(no);
    EXPECT_FALSE(boxes[2]->IsActive());
    EXPECT_THROW(m_window->OnHandleEventMessage(Core::IEventMessage()), Core::NotImplementedException);

    Engine::Object::Destroy(m_window->gameObject());
    StepFrames(1);
    // There is no value to compare here: the step is that sending reaches no handler of the
    // destroyed window.
    Core::EventManager::SendMessage(Messages::StaticVersionUpdateFailed());  // no listener left
}

}  // namespace
