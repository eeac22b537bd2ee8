// A link of a hyperlink label clicked with an injected pointer opens its address.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/HyperlinkText.h"
#include "app/PrivacyView.h"
#include "app/StartupSettings.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/text/TextProviderImpl.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "support/EngineTest.h"

namespace {

// The parameter is the canvas render mode; the test body runs once for each mode listed at the end
// of the file.
class HyperlinkClickTest : public QovTest::EngineTest,
                           public ::testing::WithParamInterface<Engine::RenderMode> {};

// On an overlay canvas and on a camera canvas (the click is mapped through the camera).
TEST_P(HyperlinkClickTest, AClickOnTheLinkOpensItAndAClickBesideItDoesNot) {
    // A fixed resolution makes the pointer positions below exact screen pixels.
    Engine::Screen::SetResolution(1920, 1080, true);
    auto* canvas = Engine::GameObject::CreateUI("Canvas");
    auto* canvasComponent = canvas->AddComponent<Engine::Canvas>();
    canvas->AddComponent<Engine::GraphicRaycaster>();
    if (GetParam() == Engine::RenderMode::ScreenSpaceCamera) {
        auto* camera = Engine::GameObject::Create("UICamera")->AddComponent<Engine::Camera>();
        // Half the visible height in world units: 10.8 units over 1080 pixels makes 100 pixels to
        // a unit.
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
    // The settings carry the label's own text, so the link stays where the click positions expect
    // it after Init.
    settings.privacyContent = label->text;
    view->Init(settings);
    StepFrames(1);

    // Press and release are given a frame each, so the input system sees the button go down and
    // come up as separate changes.
    auto click = [this](Engine::Vector2 p) {
        Engine::Input::SimulatePointerMove(p);
        Engine::Input::SimulateMouseButtonDown(0);
        StepFrames(1);
        Engine::Input::SimulateMouseButtonUp(0);
        StepFrames(1);
    };
    // The first line covers y 176 to 200, so 190 lies in it. "Read " takes five cells, x 100 to
    // 150, and the nine cells of "the terms" follow up to 240. So 120 misses the link and 165 hits
    // it. The miss comes first, while the list of opened addresses is still empty.
    click({120, 190});  // on "Re"
    EXPECT_TRUE(OpenedUrls().empty());
    click({165, 190});  // on "the"
    EXPECT_EQ(OpenedUrls(), std::vector<std::string>{"https://example.com/terms"});
}

// Where the link's glyphs are drawn (the quads in the link colour) is where it is hit: in a
// wrapped, centred label the link spans two lines; best fit and styled runs move it again.
class HyperlinkLayoutTest : public QovTest::EngineTest {};

// Checks both directions for each drawn glyph: the middle of one in the link colour must hit the
// link, and the middle of any other must not. A hit area that is too large fails just as one that
// is too small.
TEST_F(HyperlinkLayoutTest, LinksAreHitWhereTheirGlyphsAreDrawn) {
    struct Case {
        const char* what;
        const char* text;
        Engine::TextAnchor alignment;
        bool bestFit;
        Engine::FontStyle style;
    } cases[] = {
        {"wrapped, centred", "请阅读并同意<a href=terms>用户服务协议与隐私政策</a>后继续",
         Engine::TextAnchor::MiddleCenter, false, Engine::FontStyle::Normal},
        {"best fit, lower right", "Please read <a href=terms>the terms of service</a> first",
         Engine::TextAnchor::LowerRight, true, Engine::FontStyle::Normal},
        {"bold, sized run", "Read <a href=terms><size=30>the</size> terms of service</a> now",
         Engine::TextAnchor::UpperCenter, false, Engine::FontStyle::Bold},
    };
    for (const Case& c : cases) {
        auto* go = Engine::GameObject::CreateUI("Agreement");
        auto* rect = go->rectTransform();
        rect->sizeDelta = {200, 120};  // pivot in the middle: local x -100..100, y -60..60
        auto* label = go->AddComponent<Startup::HyperlinkText>();
        label->fontSize = 22;
        label->text = c.text;
        label->alignment = c.alignment;
        label->resizeTextForBestFit = c.bestFit;
        label->resizeTextMinSize = 10;
        label->resizeTextMaxSize = 60;
        label->fontStyle = c.style;
        // With white as the label's own colour, a glyph that has no red and full blue can only
        // belong to the link.
        label->color = Engine::Color::white();
        const Engine::Rect area = rect->rect();
        const auto& quads = Engine::TextRender::MakeProvider().layout(*label, area.width, area.height);
        std::set<int> linkLines;
        int linkGlyphs = 0, plainGlyphs = 0;
        for (const auto& q : quads) {
            // Quads are measured from the corner of the area, while LinkAt takes local
            // coordinates, so the area's minimum is added. With xMin at -100, a quad from 40 to 60
            // has its middle at -50.
            const Engine::Vector2 middle{area.xMin() + (q.x0 + q.x1) / 2, area.yMin() + (q.y0 + q.y1) / 2};
            const bool inLink = q.b == 255 && q.r == 0;  // drawn in the link colour (blue)
            const auto hit = label->LinkAt(middle);
            EXPECT_EQ(hit.has_value(), inLink) << c.what << " at " << middle.x << ", " << middle.y;
            if (hit) {
                EXPECT_EQ(hit->href, "terms") << c.what;
            }
            if (inLink) {
                ++linkGlyphs;
                // Groups the glyphs into rough lines by their lower edge in steps of 10: edges at
                // 48 and 52 both give 5.
                linkLines.insert(static_cast<int>(std::lround(q.y0 / 10)));
            } else {
                ++plainGlyphs;
            }
        }
        // Guards against a layout with few or no quads, for which the loop above would pass
        // without having compared anything.
        EXPECT_GT(linkGlyphs, 8) << c.what;
        EXPECT_GT(plainGlyphs, 2) << c.what;
        if (c.alignment == Engine::TextAnchor::MiddleCenter) {
            EXPECT_GE(linkLines.size(), 2u) << c.what << ": the link should wrap";
        }
        const auto links = label->Links();
        ASSERT_EQ(links.size(), 1u) << c.what;
        // The centre has to lie on the link itself. That matters for a wrapped link, where the
        // middle of a box around both pieces could fall beside them.
        const auto centre = label->LinkCenter(links[0]);
        ASSERT_TRUE(centre) << c.what;
        EXPECT_TRUE(label->LinkAt(*centre)) << c.what;
        EXPECT_FALSE(label->LinkAt({area.xMin() - 1, centre->y})) << c.what;  // outside the rectangle
    }
}

// A further render mode needs its own canvas setup in the test body, which so far treats only the
// camera mode specially.
INSTANTIATE_TEST_SUITE_P(Canvases, HyperlinkClickTest,
                         ::testing::Values(Engine::RenderMode::ScreenSpaceOverlay,
                                           Engine::RenderMode::ScreenSpaceCamera));

}  // namespace
