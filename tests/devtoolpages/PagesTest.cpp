// The framework pages show live state: each builds a frame with the expected rows.
#include <filesystem>
#include <fstream>

#include "../support/AudioTestUtil.h"
#include "FrameworkFixture.h"
#include "app/ScriptRuntimeManager.h"
#include "audio/SoundManager.h"
#include "content/PatchUpdater.h"
#include "core/EventManager.h"
#include "devtoolpages/ChannelsPage.h"
#include "devtoolpages/ScriptMemoryPage.h"
#include "engine/GameObject.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "network/NetworkManager.h"
#include "script/AssemblyBuilder.h"
#include "script/ScriptDomain.h"
#include "script/ScriptReload.h"

namespace {

using FrameworkTest::Json;

// Drives the developer tool's pages without a browser and compares the controls they emit with
// state set up through engine and framework calls. BuildFrame selects a page, runs its OnGUI once
// and returns texts and button control ids keyed by test id; Click hands such an id back to the
// page selected at that moment. A click therefore needs an earlier frame of the same page, with no
// other page selected in between. A Frame is a snapshot, so a new one is built to see what a
// change did.
struct PageMessage : Core::IEventMessage {};

class PagesTest : public FrameworkTest::FrameworkFixture {};

TEST_F(PagesTest, EveryFrameworkPageIsInTheSidebar) {
    // The count and the list below go together: eight pages, eight ids. A page that the list does
    // not name shows up only as a wrong count.
    EXPECT_EQ(Qovfx::QOVDevTool::Sample()->PageCount(), 8u);
    for (const char* id :
         {"timers", "events", "downloads", "channels", "sounds", "script", "scripts", "renderer"}) {
        SCOPED_TRACE(id);
        BuildFrame(id);
        ASSERT_NE(Qovfx::QOVDevTool::Sample()->SelectedPage(), nullptr);
        EXPECT_EQ(Qovfx::QOVDevTool::Sample()->SelectedPage()->pageId, id);
        EXPECT_FALSE(Qovfx::QOVDevTool::Sample()->SelectedPage()->HasException());
    }
}

TEST_F(PagesTest, TimersPageListsHooksAndTimersAndCancelsOne) {
    // Repeats every 30 s, two times, under the flag quests. No frame is stepped in this test, so
    // the row must still say "2 left".
    const std::int64_t guid = Common::Observable::Delay(
        30.0f, [] {}, 2, std::string("quests"));
    Common::Observable::OnAppQuit.Add([] {});
    const auto before = BuildFrame("timers");
    EXPECT_EQ(before.texts.at("text.hook-OnAppQuit"), "OnAppQuit: 1");
    EXPECT_EQ(before.texts.at("text.timer-count"),
              "live timers: " + std::to_string(Common::Observable::TimerCount()));
    const std::string row = before.texts.at("text.timer-" + std::to_string(guid));
    EXPECT_NE(row.find("time every 30 s"), std::string::npos) << row;
    EXPECT_NE(row.find("2 left, flag quests"), std::string::npos) << row;

    // The button's test id carries the timer's guid, so the click cancels this one timer.
    // RemoveTimer returning false afterwards means there was nothing left to remove.
    Click(before.buttons.at("button.cancel-" + std::to_string(guid)));
    EXPECT_FALSE(Common::Observable::RemoveTimer(guid)) << "the button removed it";
    EXPECT_EQ(BuildFrame("timers").texts.count("text.timer-" + std::to_string(guid)), 0u);
}

TEST_F(PagesTest, RendererPageShowsTheLastFramesFigures) {
    const auto closed = BuildFrame("renderer");
    EXPECT_EQ(closed.texts.at("text.renderer-surface"), "surface: none");
    std::string error;
    ASSERT_TRUE(Engine::Render::RenderSystem::Open({.width = 32, .height = 16}, &error)) << error;
    Engine::GameObject* canvas = Engine::GameObject::CreateUI("Canvas");
    canvas->AddComponent<Engine::Canvas>();
    Engine::GameObject::CreateUI("Box", canvas)->AddComponent<Engine::Image>();
    // The figures describe frames already drawn, so frames must run between adding the image and
    // reading the page. One image gives one draw call with 4 vertices, one for each corner of its
    // rectangle.
    StepFrames(2);
    const auto frame = BuildFrame("renderer");
    EXPECT_EQ(frame.texts.at("text.renderer-surface"), "surface: offscreen");
    EXPECT_EQ(frame.texts.at("text.renderer-size"), "frame: 32x16");
    EXPECT_EQ(frame.texts.at("text.renderer-draw-calls"), "draw calls: 1");
    EXPECT_EQ(frame.texts.at("text.renderer-vertices"), "vertices: 4");
    EXPECT_NE(frame.texts.at("text.renderer-frames").find("frames drawn: "), std::string::npos);
    EXPECT_NE(frame.texts.at("text.renderer-frames"), "frames drawn: 0");
}

TEST_F(PagesTest, EventsPageCountsListenersByMessageClass) {
    Core::EventListener a = Core::EventListener::For<PageMessage>([](const PageMessage&) {});
    Core::EventListener b = Core::EventListener::For<PageMessage>([](const PageMessage&) {});
    Core::EventManager::AddListener<PageMessage>(a);
    Core::EventManager::AddListener<PageMessage>(b);
    // Posted, not delivered: no frame is stepped before the page is built, so the message is still
    // queued and the summary counts 1 waiting.
    Core::EventManager::PostMessage(std::make_shared<PageMessage>());
    const auto frame = BuildFrame("events");
    const int id = Core::EventManager::EventIdOf<PageMessage>();
    const std::string row = frame.texts.at("text.event-" + std::to_string(id));
    EXPECT_NE(row.find("PageMessage"), std::string::npos) << row;
    EXPECT_NE(row.find("): 2"), std::string::npos) << row;
    EXPECT_NE(frame.texts.at("text.event-summary").find("1 posted messages waiting"), std::string::npos);
}

TEST_F(PagesTest, DownloadsPageShowsThePlanAndItsProgress) {
    EXPECT_EQ(BuildFrame("downloads").texts.at("text.download-none"), "no download in progress");
    Packages::PatchDownloader::Setup setup;
    // 3 MB and 1 MB, with 1 MB as 1024 * 1024 bytes, make the 4.00 MB total. Nothing here starts
    // the downloader, so the page must show 0 of 2 files, both pending, and no result line.
    setup.plan = {{"base.pkg", "", 3 * 1024 * 1024, {}}, {"ui.pkg", "", 1024 * 1024, {}}};
    Core::PatchUpdater::SetDownloader(std::make_shared<Packages::PatchDownloader>(std::move(setup)));
    const auto frame = BuildFrame("downloads");
    EXPECT_EQ(frame.texts.at("text.download-progress"),
              "files 0 / 2, 0.00 MB / 4.00 MB, 0.00 MB/s, 0 transferring");
    EXPECT_EQ(frame.texts.at("text.download-file-0"), "base.pkg (3.00 MB) pending");
    EXPECT_EQ(frame.texts.at("text.download-file-1"), "ui.pkg (1.00 MB) pending");
    EXPECT_EQ(frame.texts.count("text.download-result"), 0u);

    Packages::PatchDownloader::Setup refused;
    refused.plan = {{"big.pkg", "", 1, {}}};
    // The setup already carries its failure, so the page has a result to report although nothing
    // was transferred.
    refused.failure = "not enough disk space";
    Core::PatchUpdater::SetDownloader(std::make_shared<Packages::PatchDownloader>(std::move(refused)));
    EXPECT_EQ(BuildFrame("downloads").texts.at("text.download-result"), "failed: not enough disk space");
}

TEST_F(PagesTest, ChannelsPageShowsStateAndLastMessages) {
    const auto idle = BuildFrame("channels");
    EXPECT_EQ(idle.texts.at("text.main-state"), "not connected, never opened");
    EXPECT_EQ(idle.texts.at("text.battle-state"), "not connected, never opened");
    // A send on a closed channel is still recorded (then fails as the channel reports).
    Network::NetworkManager::Main().Send("login", std::string(R"({"user":"dev"})"), false);
    const auto frame = BuildFrame("channels");
    // The message counts although it had no connection to go out on. The 14 bytes in the headline
    // are the length of the text passed to Send, not of the indented body.
    EXPECT_EQ(frame.texts.at("text.main-total"), "1 messages recorded");
    // One folded row per message: direction, time, kind, name; the body as indented JSON.
    EXPECT_EQ(frame.texts.at("collapsebegin.main-msg-0"), "#1  0.00 s  out  request  login  (14 bytes)");
    EXPECT_EQ(frame.texts.at("element.main-body-0"), "{\n  \"user\": \"dev\"\n}");
}

TEST_F(PagesTest, ChannelMessageBodiesAreIndentedJsonOrTheirTextAsItIs) {
    using Kind = Network::ChannelRecordKind;
    // The numbers in an entry are the full size in bytes, the time in seconds and the running
    // number. The kind decides between "in" and "out", and an empty name is left out of the
    // headline. Text shorter than the full size, such as 5 characters of 900, is shown as it is
    // with the size added below; complete JSON is indented. The empty push, whose flag is false,
    // gives "null".
    const struct {
        Network::ChannelRecordEntry entry;
        const char* headline;
        const char* body;
    } cases[] = {
        {{Kind::Response, "login", R"({"ok":true,"gold":[1,2]})", 24, true, 1.5, 7},
         "#7  1.50 s  in  response  login  (24 bytes)",
         "{\n  \"ok\": true,\n  \"gold\": [\n    1,\n    2\n  ]\n}"},
        {{Kind::Push, "notice", "", 0, false, 2.25, 8}, "#8  2.25 s  in  push  notice  (0 bytes)", "null"},
        {{Kind::Received, "", "0a0b0c", 300, true, 3, 9},
         "#9  3.00 s  in  received  (300 bytes)",
         "0a0b0c\n… (300 bytes in all)"},
        {{Kind::Sent, "", "{\"cut", 900, true, 0.5, 2},
         "#2  0.50 s  out  sent  (900 bytes)",
         "{\"cut\n… (900 bytes in all)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QOV::DevTool::Framework::ChannelsPage::Headline(c.entry), c.headline);
        EXPECT_EQ(QOV::DevTool::Framework::ChannelsPage::Body(c.entry), c.body);
    }
}

TEST_F(PagesTest, SoundsPageListsPlayingRecordsAndStopsThem) {
    auto* go = Engine::GameObject::Create("SoundManager");
    go->AddComponent<Audio::SoundManager>();
    Audio::SoundManager::AddSound(AudioTest::ConstantClip(2.0f), "beep", Audio::soundTrack::EffectSound, "",
                                  false, false, 0, false, 0, false, {}, false, nullptr, 0, "");
    Audio::SoundManager::Play("beep");
    StepFrames(1);
    const auto frame = BuildFrame("sounds");
    EXPECT_EQ(frame.texts.at("text.sound-count"), "1 playing of 1 records");
    const std::string row = frame.texts.at("text.sound-0");
    EXPECT_EQ(row.rfind("beep [EffectSound], playing at", 0), 0u) << row;
    Click(frame.buttons.at("button.sound-stop-all"));
    // Two outcomes are accepted: the stopped record has left the list, or it is still listed but
    // no longer reads as playing. at() throws on a missing row, so count is asked first.
    const std::string after = BuildFrame("sounds").texts.count("text.sound-0")
                                  ? BuildFrame("sounds").texts.at("text.sound-0")
                                  : std::string("gone");
    EXPECT_EQ(after.find("playing at"), std::string::npos) << after;
}

TEST_F(PagesTest, ScriptPageShowsTheHeapAndCollects) {
    // Has to be built before the first ScriptDomain::L() below: that call opens the domain, after
    // which the state text drops "domain not open" and the collect button appears.
    const auto closed = BuildFrame("script");
    EXPECT_EQ(closed.texts.at("text.script-state"), "assembly not loaded, domain not open");
    EXPECT_EQ(closed.buttons.count("button.script-collect"), 0u);

    lua_State* L = Script::ScriptDomain::L();
    // Builds 20000 small tables and drops the only reference to them. They must outweigh what the
    // domain itself keeps, or the heap could not fall below half after the click.
    luaL_dostring(L, "garbage = {} for i = 1, 20000 do garbage[i] = {i} end garbage = nil");
    const std::size_t heap = QOV::DevTool::Framework::ScriptMemoryPage::HeapBytes();
    EXPECT_GT(heap, 0u);
    const auto open = BuildFrame("script");
    EXPECT_EQ(open.texts.at("text.script-state"), "assembly not loaded");
    EXPECT_EQ(open.texts.at("text.script-heap").rfind("Lua heap: ", 0), 0u);
    Click(open.buttons.at("button.script-collect"));
    EXPECT_LT(QOV::DevTool::Framework::ScriptMemoryPage::HeapBytes(), heap / 2);
    EXPECT_EQ(BuildFrame("script").texts.at("text.script-last-collect").rfind("collected: ", 0), 0u);
}

TEST_F(PagesTest, ScriptsPageListsModulesReloadsThemAndShowsTheLastErrors) {
    const auto none = BuildFrame("scripts");
    EXPECT_EQ(none.texts.at("text.scripts-none"), "no hot-fix assembly loaded");
    EXPECT_EQ(none.buttons.count("button.scripts-reload"), 0u);
    EXPECT_EQ(none.texts.at("text.scripts-errors-none"), "none");

    const auto dir = QovTest::MakeTempDir("scripts-page");
    std::filesystem::create_directories(dir / "Hotfix");
    // Replaces the whole module. The stream is a temporary, closed at the end of the statement, so
    // the text is written out before a reload reads it.
    const auto write = [&](const std::string& source) {
        std::ofstream(dir / "Hotfix" / "Probe.lua", std::ios::trunc) << source;
    };
    write("Probe = 1\n");
    auto built = Script::AssemblyBuilder::FromFolder(dir.string());
    Script::ScriptDomain::RecordMainThread();
    Script::ScriptDomain::LoadAssembly(built.assembly, built.symbols);
    Script::ScriptDomain::RunModules();
    Script::ScriptReload::SetSourceFolder(dir.string());
    const auto loaded = BuildFrame("scripts");
    EXPECT_EQ(loaded.texts.at("text.scripts-module-0"),
              "Hotfix.Probe  " + (dir / "Hotfix/Probe.lua").string());

    write("Probe = 2 +\n");
    Click(loaded.buttons.at("button.scripts-reload"));
    const auto failed = BuildFrame("scripts");
    EXPECT_EQ(failed.texts.at("text.scripts-last-reload")
                  .rfind("reload failed, the old code keeps running: Hotfix/Probe.lua:2:", 0),
              0u)
        << failed.texts.at("text.scripts-last-reload");
    const std::string error = failed.texts.at("text.scripts-error-0");
    EXPECT_NE(error.find("  Hotfix/Probe.lua:2  script reload failed"), std::string::npos) << error;

    write("Probe = 3\n");
    Click(failed.buttons.at("button.scripts-reload"));
    EXPECT_EQ(BuildFrame("scripts").texts.at("text.scripts-last-reload"), "reloaded: Hotfix.Probe");
    // Reads the global from the running domain: 3 shows that the new text was executed, not only
    // accepted. lua_tointeger gives 0 for a missing value, so that could not pass, and the pop
    // restores the stack.
    lua_getglobal(Script::ScriptDomain::L(), "Probe");
    EXPECT_EQ(lua_tointeger(Script::ScriptDomain::L(), -1), 3);
    lua_pop(Script::ScriptDomain::L(), 1);
}
}  // namespace
