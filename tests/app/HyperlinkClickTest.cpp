// A link of a hyperlink label clicked with an injected pointer opens its address.
#include <gtest/gtest.h>

#include "app/HyperlinkText.h"
#include "app/PrivacyView.h"
#include "app/StartupSettings.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "support/EngineTest.h"

namespace {

class HyperlinkClickTest : public QovTest::EngineTest,
                           public ::testing::WithParamInterface<Engine::RenderMode> {};

// On an overlay canvas and on a camera canvas (the click is mapped through the camera).
TEST_P(HyperlinkClickTest, AClickOnTheLinkOpensItAndAClickBesideItDoesNot) {
    Engine::Screen::SetResolution(1920, 1080, true);
    auto* canvas = Engine::GameObject::CreateUI("Canvas");
    auto* canvasComponent = canvas->AddComponent<Engine::Canvas>();
    canvas->AddComponent<Engine::GraphicRaycaster>();
    if (GetParam() == Engine::RenderMode::ScreenSpaceCamera) {
        auto* camera = Engine::GameObject::Create("UICamera")->AddComponent<Engine::Camera>();
        camera->orthographicSize = 5.4f;
        canvasComponent->renderMode = Engine::RenderMode::ScreenSpaceCamera;
        canvasComponent->worldCamera = camera;
    }
    auto* go = Engine::GameObject::CreateUI("Agreement", canvas);
    auto* rect = go->rectTransform();
    rect->anchorMin = rect->anchorMax = {0, 0};
    rect->pivot = {0, 0};
    rect->anchoredPosition = {100, 100};  // screen rectangle (100, 100) .. (500, 200)
    rect->sizeDelta = {400, 100};
    auto* label = go->AddComponent<Startup::HyperlinkText>();
    label->fontSize = 20;  // ASCII cells 10 wide, lines 24 high from the top
    label->text = "Read <a href=https://example.com/terms>the terms</a> now";
    auto* view = go->AddComponent<Startup::PrivacyView>();
    view->hyperlinkText = Engine::Ref<Startup::HyperlinkText>(label);
    Startup::StartupSettings settings;
    settings.privacyContent = label->text;
    view->Init(settings);
    StepFrames(1);

    auto click = [this](Engine::Vector2 p) {
        Engine::Input::SimulatePointerMove(p);
        Engine::Input::SimulateMouseButtonDown(0);
        StepFrames(1);
        Engine::Input::SimulateMouseButtonUp(0);
        StepFrames(1);
    };
    click({120, 190});  // on "Re"
    EXPECT_TRUE(OpenedUrls().empty());
    click({165, 190});  // on "the"
    EXPECT_EQ(OpenedUrls(), std::vector<std::string>{"https://example.com/terms"});
}

INSTANTIATE_TEST_SUITE_P(Canvases, HyperlinkClickTest,
                         ::testing::Values(Engine::RenderMode::ScreenSpaceOverlay,
                                           Engine::RenderMode::ScreenSpaceCamera));

}  // namespace
