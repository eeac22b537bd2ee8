/*
 * Checks the canvas scaler, the overlay canvas size, camera projection and layout groups against
 * numbers worked out by hand. The tests build their objects in code on a shared fixture, set the
 * fields that matter and compare the results. Scaler, camera and layout methods are called
 * directly, while the overlay canvas gets a Step after a change of screen size.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UITestSupport.h"
#include "engine/ui/Camera.h"
#include "engine/ui/LayoutGroup.h"

namespace {
using Engine::CanvasScaler;

class CanvasTest : public UITest::UIFixture {};

TEST_F(CanvasTest, ScalerMatchesWidthOrHeightInLogSpace) {
    struct Case {
        int w, h;
        float match;
        // The scale comes from the weighted mean of the logarithms of both ratios. At 2400x1080
        // they are 1.25 and 1, so match 0.5 gives sqrt(1.25), about 1.118, where a plain average
        // would give 1.125.
        float expected;
    } cases[] = {
        {1920, 1080, 0, 1},
        {3840, 2160, 1, 2},
        {2400, 1080, 1, 1},
        {2400, 1080, 0, 1.25f},
        {1440, 1080, 0, 0.75f},
        {1440, 1080, 1, 1},
        {2400, 1080, 0.5f, std::sqrt(1.25f)},
    };
    auto* go = Engine::GameObject::CreateUI("Canvas");
    go->AddComponent<Engine::Canvas>();
    auto* scaler = go->AddComponent<CanvasScaler>();
    scaler->referenceResolution = {1920, 1080};
    for (const auto& c : cases) {
        Engine::Screen::SetResolution(c.w, c.h, true);
        scaler->matchWidthOrHeight = c.match;
        EXPECT_NEAR(scaler->ComputeScaleFactor(), c.expected, 1e-5)
            << c.w << "x" << c.h << " match " << c.match;
    }
}

TEST_F(CanvasTest, OverlayCanvasCoversTheScreenInReferenceUnits) {
    Engine::Screen::SetResolution(2400, 1080, true);
    auto* go = Engine::GameObject::CreateUI("Canvas");
    go->AddComponent<Engine::Canvas>();
    auto* scaler = go->AddComponent<CanvasScaler>();
    scaler->referenceResolution = {1920, 1080};
    scaler->matchWidthOrHeight = 1;
    Step();
    EXPECT_EQ(go->rectTransform()->sizeDelta, (Engine::Vector2{2400, 1080}));
    EXPECT_EQ(go->rectTransform()->WorldRect(), (Engine::Rect{0, 0, 2400, 1080}));
    // Height decides at match 1: 540 / 1080 is 0.5, so the screen measures 2400x1080 in canvas
    // units while the world rectangle stays in pixels.
    Engine::Screen::SetResolution(1200, 540, true);
    Step();
    EXPECT_EQ(go->rectTransform()->sizeDelta, (Engine::Vector2{2400, 1080}));  // scale factor 0.5
    EXPECT_EQ(go->rectTransform()->WorldRect(), (Engine::Rect{0, 0, 1200, 540}));
}

TEST_F(CanvasTest, CameraProjectsBothWays) {
    auto* go = Engine::GameObject::Create("Camera");
    auto* camera = go->AddComponent<Engine::Camera>();
    go->transform()->SetPosition({10, 0, -10});
    camera->orthographicSize = 5.4f;  // 100 pixels per unit at 1080 lines
    const Engine::Vector3 screen = camera->WorldToScreenPoint({11, 2, 0});
    // One unit right of the camera is 960 + 100 pixels, two units up are 540 + 200. z is the
    // distance along the view, 0 - (-10).
    EXPECT_NEAR(screen.x, 1060, 1e-3);
    EXPECT_NEAR(screen.y, 740, 1e-3);
    EXPECT_NEAR(screen.z, 10, 1e-5);
    const Engine::Vector3 back = camera->ScreenToWorldPoint(screen);
    EXPECT_NEAR(back.x, 11, 1e-4);
    EXPECT_NEAR(back.y, 2, 1e-4);
    EXPECT_NEAR(back.z, 0, 1e-5);

    camera->orthographic = false;
    camera->fieldOfView = 90;                                            // view height = 2 * distance
    const Engine::Vector3 far = camera->WorldToScreenPoint({15, 0, 0});  // 5 right at distance 10: edge
    // Half the view is 10 units high and 10 * 1920 / 1080 = 17.78 wide at this distance, so 5
    // units are 270 pixels and x is 1230.
    EXPECT_NEAR(far.x, 960 + 960 * 5 / (10 * 1920.0f / 1080), 1e-2);
    const Engine::Vector3 farther = camera->ScreenToWorldPoint({far.x, far.y, 20});
    EXPECT_NEAR(farther.x, 20, 1e-3);  // the same pixel twice as far away
}

TEST_F(CanvasTest, LayoutGroupsStackTheirActiveChildren) {
    auto* canvas = MakeCanvas();
    auto* row = Engine::GameObject::CreateUI("Row", canvas);
    auto* group = row->AddComponent<Engine::HorizontalLayoutGroup>();
    group->padding = {10, 0, 5, 0};
    group->spacing = 4;
    std::vector<Engine::RectTransform*> items;
    for (float width : {100.0f, 50.0f, 30.0f}) {
        auto* item = Engine::GameObject::CreateUI("Item", row)->rectTransform();
        item->sizeDelta = {width, 20};
        items.push_back(item);
    }
    items[1]->gameObject()->SetActive(false);
    group->SetLayoutHorizontal();
    group->SetLayoutVertical();
    EXPECT_FLOAT_EQ(items[0]->anchoredPosition.x, 10 + 50);  // left edge 10, pivot in the middle
    // The inactive item takes neither width nor a gap: padding 10, first item 100, one spacing of
    // 4 and half of 30 make 129.
    EXPECT_FLOAT_EQ(items[2]->anchoredPosition.x, 10 + 100 + 4 + 15);
    EXPECT_FLOAT_EQ(items[0]->anchoredPosition.y, -(5 + 10));
}

}  // namespace
