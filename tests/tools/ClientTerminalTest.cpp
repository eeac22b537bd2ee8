// The launcher's terminal pieces in-process: what the progress shows and when, how answers are
// read, the agreement as text, and the screens printed from the UI root's visible texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/EngineTest.h"
#include "app/HyperlinkText.h"
#include "dev/AssemblyCheck.h"
#include "dev/LogEcho.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "launch/SampleLocation.h"
#include "patchhost/HotUpdateMsgBoxPanel.h"
#include "terminal/ChoicePlayer.h"
#include "terminal/Console.h"
#include "terminal/ProgressMeter.h"
#include "terminal/Prompter.h"
#include "terminal/ScreenPrinter.h"
#include "terminal/StartupWatcher.h"
#include "terminal/TerminalFront.h"

namespace {

using Client::ProgressMeter;

TEST(ClientProgress, TheLineShowsPercentSizesRateAndTimeLeft) {
    EXPECT_EQ(ProgressMeter::FormatLine(0.375f, 1572864, 6291456, 1048576.0, true),
              "[########------------]  37%  1.50/6.00 MB  1.0 MB/s  5 s left");
    // With a rate of 0 no time left can be worked out, so both fields become dashes even though
    // the download is complete. The last argument set to false leaves out the bar.
    EXPECT_EQ(ProgressMeter::FormatLine(1.0f, 6291456, 6291456, 0, false),
              "100%  6.00/6.00 MB  -- MB/s  -- s left");
    ProgressMeter meter;
    // A rate needs two samples. The first sets the start, and the second gives 2 MiB over 12.0 -
    // 10.0 s, so 1.0 MB/s and 2 s for the other 2 MiB.
    meter.Sample(10.0, 0.0f, 0, 4194304);
    meter.Sample(12.0, 0.5f, 2097152, 4194304);  // 2 MiB in 2 s
    EXPECT_EQ(meter.Text(false), " 50%  2.00/4.00 MB  1.0 MB/s  2 s left");
    // Three of four files but a quarter of the bytes: the line shows the bytes.
    ProgressMeter files;
    files.Sample(1.0, 0.75f, 1048576, 4194304);
    // The first 27 characters are the 22 of the bar, a space and the four of the padded
    // percentage. The rest of the line, with the rate and the time left, is not compared.
    EXPECT_EQ(files.Text(true).substr(0, 27), "[#####---------------]  25%");
    // Before the total is known, the fraction passed in stands.
    ProgressMeter unsized;
    unsized.Sample(1.0, 0.5f, 0, 0);
    // A total of 0 must not be divided by; the percentage then comes from the 0.5 argument.
    EXPECT_EQ(unsized.Text(false).substr(0, 4), " 50%");
}

// PlainLineDue measures from the last line that was due, not from the last sample. At 0.4 s the
// gain is 10 points over the 1 % printed first, though only 6 over the sample before. At 1.5 s it
// is 1.1 s since the line at 0.4, though only 0.6 s since the previous sample. A true answer
// therefore moves the reference point for the calls after it.
TEST(ClientProgress, PlainLinesComeAtMostOncePerSecondOrTenPercentAndAtTheEnd) {
    struct Step {
        double at;
        float fraction;
        bool due;
    } steps[] = {
        {0.0, 0.01f, true},   // the first sample
        {0.2, 0.05f, false},  // too soon, too little
        {0.4, 0.11f, true},   // 10 % more
        {0.9, 0.15f, false},  //
        {1.5, 0.16f, true},   // a second later
        {1.6, 1.0f, true},    // done
        {1.7, 1.0f, false},   // nothing new
    };
    // One meter serves all steps, so their order matters: each expectation depends on which
    // earlier steps were due.
    ProgressMeter meter;
    for (const auto& step : steps) {
        // The fraction argument stays 0, so progress can only come from the bytes out of 100.
        // Adding 0.5 rounds to the nearest whole number, so a product a hair under 11 is not cut
        // to 10.
        meter.Sample(step.at, 0.0f, static_cast<std::int64_t>(step.fraction * 100 + 0.5f), 100);
        EXPECT_EQ(meter.PlainLineDue(step.at), step.due) << "at " << step.at;
    }
}

// Format decides both whether a record is shown and where it points. A message that already starts
// with its script position gets no second one; otherwise the position comes from a traceback,
// either inside the message or in the separate stack text. Frames in C are passed over, so the
// Shop.lua frame is named and not the LogError call itself. Exceptions are labelled as errors.
TEST(ClientLogEcho, RecordsOfTheLevelNameTheirScriptFileAndLine) {
    using Client::LogEcho;
    using Engine::LogType;
    const struct {
        LogEcho::Level level;
        LogType type;
        const char* condition;
        const char* stack;
        // An empty optional means the record is not echoed at all, which differs from an empty
        // line.
        std::optional<std::string> line;
    } cases[] = {
        {LogEcho::Level::Errors, LogType::Error, "Hotfix/Lobby.lua:12: attempt to index a nil value", "",
         "qov_client: error: Hotfix/Lobby.lua:12: attempt to index a nil value"},
        // Debug.LogError from a script: the value, then the traceback in the message.
        {LogEcho::Level::Errors, LogType::Error,
         "no gold\nstack traceback:\n\t[C]: in function 'Engine.Debug.LogError'\n\tHotfix/Game/Shop.lua:40: "
         "in ?",
         "", "qov_client: error: no gold (at Hotfix/Game/Shop.lua:40)"},
        {LogEcho::Level::Errors, LogType::Exception, "bad packet", "Hotfix/Net.lua:3: in function",
         "qov_client: error: bad packet (at Hotfix/Net.lua:3)"},
        {LogEcho::Level::Errors, LogType::Warning, "slow frame", "", std::nullopt},
        {LogEcho::Level::Warnings, LogType::Warning, "slow frame", "", "qov_client: warning: slow frame"},
        {LogEcho::Level::Warnings, LogType::Log, "hello", "", std::nullopt},
        {LogEcho::Level::Off, LogType::Error, "Hotfix/Lobby.lua:1: x", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogEcho::Format(c.level, c.type, c.condition, c.stack), c.line) << c.condition;
}

// Three layouts are built under one temporary root: an installed one with bin beside share, a
// source tree with the executable several folders down in build, and a bare one with nothing to
// find. The search for the page starts from the sample folder that was found, so the two results
// are checked as a chain.
TEST(ClientSampleLocation, TheSampleIsFoundFromTheExecutablesFolder) {
    namespace fs = std::filesystem;
    const fs::path root = QovTest::MakeTempDir("sample-location");
    const auto make = [&](const fs::path& folder) { fs::create_directories(root / folder); };
    make("installed/bin");
    make("installed/share/qov/sample/BuiltinResources");
    make("installed/share/qov/devtool");
    std::ofstream(root / "installed/share/qov/devtool/index.html") << "page";
    make("tree/sample/BuiltinResources");
    make("tree/build/release/tools/client");
    make("tree/web/devtool");
    std::ofstream(root / "tree/web/devtool/index.html") << "page";
    // No sample exists here, yet a path is still expected back: the place where an installed
    // sample would be.
    make("bare/bin");
    const struct {
        const char* executableFolder;
        const char* sample;
        const char* page;
    } cases[] = {
        {"installed/bin", "installed/share/qov/sample", "installed/share/qov/devtool"},
        {"tree/build/release/tools/client", "tree/sample", "tree/web/devtool"},
        {"bare/bin", "bare/share/qov/sample", ""},  // named in the error about the missing folder
    };
    for (const auto& c : cases) {
        const std::string sample = Client::FindSampleFolder((root / c.executableFolder).string());
        // Paths are compared as strings, so a result spelled through the parent folder, such as
        // bin/../share, would fail even if it led to the right place.
        EXPECT_EQ(sample, (root / c.sample).string()) << c.executableFolder;
        const std::string page = Client::FindDevToolPage(sample);
        // An empty page in the table stands for an empty result. It must not be joined to the
        // root, which would yield a path.
        EXPECT_EQ(page, *c.page ? (root / c.page).string() : "") << c.executableFolder;
    }
}

// Check only reports a state, while Refresh also builds when the sources differ from what is
// packed. The steps build on each other: each state depends on what the last successful Refresh
// packed and on the source written since.
TEST(ClientAssemblyCheck, ThePackedAssemblyIsComparedWithItsSourcesAndRebuiltOnRequest) {
    namespace fs = std::filesystem;
    using State = Client::AssemblyStatus::State;
    const fs::path sample = QovTest::MakeTempDir("assembly-check");
    const fs::path sources = Client::AssemblyCheck::SourceFolder(sample.string());
    const auto write = [&](const std::string& source) {
        fs::create_directories(sources / "Hotfix");
        std::ofstream(sources / "Hotfix" / "Global.lua", std::ios::trunc) << source;
    };
    // The source folder has not been created yet; write does that on its first call.
    EXPECT_EQ(Client::AssemblyCheck::Check(sample.string()).state, State::NoSources);
    write("local Global = class('Hotfix.Global')\n");
    EXPECT_EQ(Client::AssemblyCheck::Check(sample.string()).state, State::Stale);  // nothing packed yet
    const auto rebuilt = Client::AssemblyCheck::Refresh(sample.string());
    EXPECT_EQ(rebuilt.state, State::Rebuilt);
    EXPECT_EQ(rebuilt.modules, 1);
    EXPECT_EQ(Client::AssemblyCheck::Check(sample.string()).state, State::Current);
    // A second Refresh with unchanged sources reports Current, not Rebuilt, so it does no needless
    // build.
    EXPECT_EQ(Client::AssemblyCheck::Refresh(sample.string()).state, State::Current);
    // This edit is only checked and never refreshed, so the packed assembly still holds the first
    // source. The last check of the test relies on that.
    write("local Global = class('Hotfix.Global')\nGlobal.x = 1\n");
    EXPECT_EQ(Client::AssemblyCheck::Check(sample.string()).state, State::Stale);
    write("local Global = class('Hotfix.Global'\n");
    const auto broken = Client::AssemblyCheck::Refresh(sample.string());
    EXPECT_EQ(broken.state, State::BuildFailed);
    EXPECT_EQ(broken.detail.rfind("Hotfix/Global.lua:2:", 0), 0u) << broken.detail;
    // The last good build stays packed.
    write("local Global = class('Hotfix.Global')\n");
    // The file was written again after the assembly was packed, yet it counts as current: the
    // comparison goes by content and not by file time. It also shows that the failed build
    // replaced nothing.
    EXPECT_EQ(Client::AssemblyCheck::Check(sample.string()).state, State::Current);
    fs::remove_all(sample);
}

// Spaces and a trailing carriage return around the word are ignored, but the rest must be exactly
// one known word.
TEST(ClientPrompt, AnswersAreYesOrNoInAnyCaseAndNothingElse) {
    const struct {
        const char* line;
        // Three outcomes: yes, no, and empty for a line that is no answer. An empty line belongs
        // to the last kind, so pressing Enter alone neither agrees nor declines.
        std::optional<bool> answer;
    } cases[] = {{"y", true},          {"YES", true},         {"  Yes \r", true},
                 {"n", false},         {"No", false},         {"", std::nullopt},
                 {"ok", std::nullopt}, {"y y", std::nullopt}, {"yesno", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(Client::Prompter::ReadAnswer(c.line), c.answer) << "'" << c.line << "'";
}

TEST(ClientPrompt, TheAgreementShowsLinkTextsWithoutMarkup) {
    // The second link has a colour tag nested inside it; both layers go and the link addresses
    // with them, leaving the sentence whole.
    EXPECT_EQ(Client::StartupWatcher::PlainAgreement("请阅读<a href=https://a.example/u>《用户协议》</a>和<a "
                                                     "href=https://a.example/p><color=#3366FF>《隐私政策"
                                                     "》</color></a>。"),
              "请阅读《用户协议》和《隐私政策》。");
    EXPECT_EQ(Client::Console::StripMarkup("检测到(约: <color=yellow>0.1MB</color>)"), "检测到(约: 0.1MB)");
}

// Engine state is shared by the whole process, and the tests create objects they never delete.
// Resetting before and after each test keeps one test's hierarchy out of the next.
class ClientScreenTest : public testing::Test {
protected:
    // The built-in font: links are found where they are drawn, and nothing is drawn without it.
    void SetUp() override {
        Engine::Runtime::ResetForTests();
        Engine::Resources::SetRoot((QovTest::SampleDir() / "BuiltinResources").string());
    }
    void TearDown() override { Engine::Runtime::ResetForTests(); }
    // Returns the component so that a caller can switch off either the component or its object.
    // The pointer is not the caller's to delete.
    static Engine::Text* Label(const char* name, Engine::GameObject* parent, const char* text) {
        auto* label = Engine::GameObject::CreateUI(name, parent)->AddComponent<Engine::Text>();
        label->text = text;
        return label;
    }
};

TEST_F(ClientScreenTest, VisibleTextsFollowTheHierarchyAndSkipHiddenOnesAndTheBox) {
    auto* root = Engine::GameObject::CreateUI("UIRoot");
    auto* lobby = Engine::GameObject::CreateUI("LobbyPanel", root);
    Label("Title", lobby, "大厅");
    Label("Gold", lobby, "金币 <color=#FFD700FF>100</color>");
    // Hiding works on two levels, and both must be skipped: here the whole object is inactive,
    // while in the next line only the text component is disabled.
    Label("Hidden", lobby, "not shown")->gameObject()->SetActive(false);
    Label("Disabled", lobby, "not shown")->SetEnabled(false);
    Label("Empty", lobby, "");
    auto* battle = Engine::GameObject::CreateUI("BattlePanel", root);
    Label("Turn", battle, "回合 1");
    // The Turn label itself stays active; it is hidden only through its parent, so visibility has
    // to be judged along the whole path.
    battle->SetActive(false);
    auto* box = Engine::GameObject::CreateUI("HotUpdateMsgBoxPanel", root);
    box->AddComponent<Core::HotUpdateMsgBoxPanel>();
    Label("Content", box, "a box: the prompt shows it");
    Engine::Runtime::Step(0.02f);

    using Lines = std::vector<std::string>;
    // Paths leave out the root passed in, and the colour tags around 100 are stripped.
    EXPECT_EQ(Client::ScreenPrinter::VisibleTexts(*root->transform()),
              (Lines{"LobbyPanel/Title: 大厅", "LobbyPanel/Gold: 金币 100"}));
    lobby->SetActive(false);
    battle->SetActive(true);
    // No frame runs between the switch and this call, so the texts are read from the hierarchy as
    // it stands.
    EXPECT_EQ(Client::ScreenPrinter::VisibleTexts(*root->transform()), (Lines{"BattlePanel/Turn: 回合 1"}));
}

TEST_F(ClientScreenTest, AScreenIsPrintedOnlyWhenItsTextsChange) {
    Client::Console console(false);
    Client::ScreenPrinter printer(console);
    testing::internal::CaptureStdout();
    printer.Show({"LobbyPanel/Title: 大厅"});
    printer.Show({"LobbyPanel/Title: 大厅"});
    printer.Show({"BattlePanel/Turn: 回合 1"});
    // An empty screen after a filled one is a change too, and gets a line of its own instead of a
    // bare heading.
    printer.Show({});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "--- screen ---\nLobbyPanel/Title: 大厅\n--- screen ---\nBattlePanel/Turn: 回合 1\n"
              "--- screen ---\n(nothing shown)\n");
}

TEST_F(ClientScreenTest, WithYesAQuestionIsAnsweredInTheNextFrameSoItsBoxIsDrawnOnce) {
    Client::Console console(false);
    // There is no input to read, so the answer can only come from the yes mode switched on in the
    // next line.
    Client::LineInput input = Client::LineInput::None();
    Client::Prompter prompter(console, input, true);
    testing::internal::CaptureStdout();
    Engine::Runtime::Step(0.02f);
    int answered = 0;
    // One number checks both the count and the answer: a single yes gives 1, a repeated yes would
    // give 2, and a no would give -100.
    prompter.Ask("[box] 检测到可更新资源", "确定", "退出", [&](bool yes) { answered += yes ? 1 : -100; });
    prompter.Update();  // the rest of the frame that asked: the box is still up for its drawing
    EXPECT_EQ(answered, 0);
    // It is the new frame that releases the answer, not a second call to Update.
    Engine::Runtime::Step(0.02f);
    prompter.Update();
    EXPECT_EQ(answered, 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("> y (--yes)"), std::string::npos);
}

TEST_F(ClientScreenTest, TheGamesLogLinesReachTheTerminalAndTheRestDoesNot) {
    // The engine's own console output is turned off so that only what the front prints is
    // captured. It is process-wide, so it is turned on again below for later tests.
    Engine::LogEvents::SetConsoleOutput(false);
    testing::internal::CaptureStdout();
    {
        // The front lives only in this inner scope, so it is gone before the captured text is
        // read.
        Client::TerminalFront front({.answerYes = false, .declinePrivacy = false, .showGameLog = true});
        Engine::Debug::Log("game: <color=#FFFF00FF>lobby</color> shown");
        // Without the leading "game:" this record is dropped, while the warning after it passes
        // and is printed without a level label.
        Engine::Debug::Log("FSM change FsmPatchInit to FsmUpdateStaticVersion");
        Engine::Debug::LogWarning("game: no purchase today");
    }
    Engine::LogEvents::SetConsoleOutput(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "game: lobby shown\ngame: no purchase today\n");
}

}  // namespace

namespace {

// The choices of a screen: what the player can act on, numbered in hierarchy order, with the
// values of sliders and input fields; non-interactable controls are not offered.
TEST_F(ClientScreenTest, AScreensControlsAreListedAsNumberedChoices) {
    Engine::Screen::SetResolution(1920, 1080, true);
    auto* root = Engine::GameObject::CreateUI("UIRoot");
    root->AddComponent<Engine::Canvas>();
    auto* panel = Engine::GameObject::CreateUI("SettingsPanel", root);
    auto* battle = Engine::GameObject::CreateUI("Battle", panel);
    battle->AddComponent<Engine::Button>();
    Label("Label", battle, "战斗");
    // A control that cannot be used takes no number, so the slider after it becomes choice 2 and
    // not 3.
    Engine::GameObject::CreateUI("Off", panel)->AddComponent<Engine::Button>()->interactable = false;
    auto* music = Engine::GameObject::CreateUI("Music", panel);
    auto* slider = music->AddComponent<Engine::Slider>();
    slider->maxValue = 10;
    slider->SetValueWithoutNotify(5);
    Label("Caption", music, "音乐音量");
    auto* name = Engine::GameObject::CreateUI("Name", panel);
    auto* field = name->AddComponent<Engine::InputField>();
    // The field has no label of its own, so its placeholder serves as the caption, while its value
    // is still the empty text.
    field->placeholder = Label("Hint", name, "姓名");
    auto* terms = Engine::GameObject::CreateUI("Terms", panel)->AddComponent<Startup::HyperlinkText>();
    terms->text = "see <a href=https://example.com/t>the terms</a>";
    // Links are found where they are drawn, so a frame must run before the capture or the terms
    // would not be offered.
    Engine::Runtime::Step(0.02f);

    // The same capture feeds the printed list and the parser below, so a typed number means the
    // entry the player saw.
    const auto picture = Client::ScreenPrinter::Capture(*root->transform());
    EXPECT_EQ(Client::ScreenPrinter::Lines(picture),
              (std::vector<std::string>{
                  "SettingsPanel/Battle/Label: 战斗", "SettingsPanel/Music/Caption: 音乐音量",
                  "SettingsPanel/Name/Hint: 姓名",
                  "SettingsPanel/Terms: see <a href=https://example.com/t>the terms</a>",
                  "choices:", "  1. [button] 战斗", "  2. [slider] 音乐音量 = 5 (0 to 10)",
                  "  3. [input] 姓名 = \"\"", "  4. [link] the terms https://example.com/t"}));

    // Numbers are typed from 1 but the index counts from 0. Only the first gap splits the number
    // from the value: "3 测试 玩家" keeps its inner space, while the outer spaces of " 2   7 " are
    // dropped. A caption works in place of a number. With four choices, 0 and 5 are both out of
    // range, and "2x" is neither a number nor a caption.
    struct Case {
        const char* line;
        std::optional<std::size_t> index;
        std::optional<std::string> value;
    } cases[] = {
        {"1", 0, std::nullopt},
        {" 2   7 ", 1, "7"},
        {"3 测试 玩家", 2, "测试 玩家"},
        {"战斗", 0, std::nullopt},
        {"the terms", 3, std::nullopt},
        {"5", std::nullopt, std::nullopt},
        {"0", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"2x", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto choice = Client::ChoicePlayer::Parse(c.line, picture);
        EXPECT_EQ(choice.has_value(), c.index.has_value()) << "'" << c.line << "'";
        // A mismatch has already been recorded above; skipping here keeps an empty optional from
        // being read.
        if (!choice || !c.index) continue;
        EXPECT_EQ(choice->index, *c.index) << c.line;
        // A choice typed without a value must give an empty optional, not an empty string.
        EXPECT_EQ(choice->value, c.value) << c.line;
    }
}

}  // namespace
