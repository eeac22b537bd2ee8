/*
 * Drives a StartupScreen component against real UI controls and checks what it shows, what it
 * remembers and what it tells its listeners. The fixture hides two controls and leaves old text in
 * the third, so that OnInit has a visible effect on each. Messages and sizes reach their labels
 * within the call, while progress is held in mProgress and moves the slider when a frame is
 * stepped. Listeners are registered on the class rather than on one screen, so a test that adds
 * one has to remove it by its id.
 */
#include "app/StartupScreen.h"

#include <gtest/gtest.h>

#include "app/App.h"
#include "engine/GameObject.h"
#include "support/EngineTest.h"

namespace {

using Startup::StartupScreen;
using Startup::StartupScreenChange;

class StartupScreenTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::GameObject* root = Engine::GameObject::CreateUI("StartupScreen");
        screen = root->AddComponent<StartupScreen>();
        Engine::GameObject* bar = Engine::GameObject::CreateUI("Progress", root);
        slider = bar->AddComponent<Engine::Slider>();
        bar->SetActive(false);
        Engine::GameObject* message = Engine::GameObject::CreateUI("Message", root);
        label = message->AddComponent<Engine::Text>();
        message->SetActive(false);
        size = Engine::GameObject::CreateUI("Size", root)->AddComponent<Engine::Text>();
        size->text = "old";
        screen->_progress = slider;
        screen->_txtMessage = label;
        screen->_txtDownloadSize = size;
    }
    StartupScreen* screen = nullptr;
    Engine::Slider* slider = nullptr;
    Engine::Text* label = nullptr;
    Engine::Text* size = nullptr;
};

TEST_F(StartupScreenTest, InitShowsTheBarAndMessageAndClearsTheSize) {
    screen->OnInit();
    EXPECT_TRUE(slider->gameObject()->activeSelf());
    EXPECT_TRUE(label->gameObject()->activeSelf());
    EXPECT_EQ(size->text, "");
    screen->OnMessage("检查更新");
    screen->OnUpdateDownloadSize("12.5MB");
    EXPECT_EQ(label->text, "检查更新");
    EXPECT_EQ(size->text, "12.5MB");
}

TEST_F(StartupScreenTest, TheBarShowsTheLastProgressFromTheNextFrameOn) {
    screen->OnInit();
    StepFrames(1);
    screen->SetProgress(0.2f);
    screen->SetProgress(0.7f);
    // Both calls came after the last frame, so the slider still shows 0. The next step shows the
    // latest value, 0.7, and 0.2 never reaches the bar.
    EXPECT_FLOAT_EQ(slider->value(), 0);
    StepFrames(1);
    EXPECT_FLOAT_EQ(slider->value(), 0.7f);
    EXPECT_FLOAT_EQ(screen->mProgress, 0.7f);
}

TEST_F(StartupScreenTest, MissingControlsAreSkipped) {
    // No control is assigned here, so each call meets null pointers, and the stepped frame covers
    // the per-frame bar update as well. The progress is still remembered.
    auto* bare = Engine::GameObject::Create("Bare")->AddComponent<StartupScreen>();
    bare->OnInit();
    bare->SetProgress(0.5f);
    bare->OnMessage("x");
    bare->OnUpdateDownloadSize("y");
    StepFrames(1);
    EXPECT_FLOAT_EQ(bare->mProgress, 0.5f);
}

TEST_F(StartupScreenTest, AppFindsTheStartupScreenAtInitAndClearsIt) {
    screen->OnMessage("left over");
    screen->SetProgress(0.5f);
    Engine::GameObject* root = Engine::GameObject::Create("App");
    // The object stays inactive while appConfig is set, because activating it is what runs the
    // component's creation steps.
    root->SetActive(false);
    auto* app = root->AddComponent<Startup::App>();
    app->appConfig = std::make_shared<Startup::AppConfig>();
    root->SetActive(true);
    StepFrames(1);
    EXPECT_EQ(app->_startupScreen, screen);
    EXPECT_EQ(label->text, "");
    EXPECT_FLOAT_EQ(screen->mProgress, 0);
}

}  // namespace

namespace {

TEST_F(StartupScreenTest, ListenersSeeEveryChangeInOrderUntilRemoved) {
    std::vector<std::string> seen;
    const int id = StartupScreen::AddListener([&](const StartupScreen& s, const StartupScreenChange& change) {
        using Kind = StartupScreenChange::Kind;
        const char* kind = change.kind == Kind::Message    ? "message"
                           : change.kind == Kind::Progress ? "progress"
                                                           : "size";
        // s.Message() is read during the call, so the expected texts show that a new message is
        // already stored when the listener runs. std::to_string writes 0.5 as 0.500000.
        seen.push_back(std::string(kind) + " " +
                       (change.kind == Kind::Progress ? std::to_string(change.progress) : change.text) +
                       " / " + s.Message());
    });
    screen->OnMessage("正在加载...");
    screen->SetProgress(0.5f);
    screen->OnUpdateDownloadSize("1.5MB/6.0MB");
    screen->OnMessage("加载完成正在启动...");
    // The lambda refers to the local vector, so it must not stay registered after this test
    // returns.
    StartupScreen::RemoveListener(id);
    screen->OnMessage("not seen");
    EXPECT_EQ(seen,
              (std::vector<std::string>{"message 正在加载... / 正在加载...",
                                        "progress 0.500000 / 正在加载...", "size 1.5MB/6.0MB / 正在加载...",
                                        "message 加载完成正在启动... / 加载完成正在启动..."}));
    EXPECT_EQ(screen->Message(), "not seen");
    EXPECT_FLOAT_EQ(screen->Progress(), 0.5f);
}

}  // namespace
