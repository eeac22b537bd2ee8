/*
 * Builds a small UI hierarchy by hand and checks how the UI root sizes its canvas, scales the
 * pointer, creates layers, converts coordinates and shakes the camera. MakeRoot assembles camera,
 * canvas and scaler, and keeps pointers to them so that the tests can compare them with what the
 * static UIRoot functions return. The screen is 1920x1080 unless a test sets another resolution,
 * which it does before calling MakeRoot. Tests that depend on canvas placement or on time step
 * frames after that.
 */
#include "ui/UIRoot.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Tween.h"

namespace {
using Core::UIRoot;

class UIRootTest : public UITest::UIFixture {
protected:
    // The persistent UI root as content builds it: a camera-space canvas with a 1920x1080
    // reference resolution and an orthographic UI camera (100 pixels per unit at 1080 lines).
    UIRoot* MakeRoot() {
        auto* root = Engine::GameObject::CreateUI("Root");
        auto* cameraGo = Engine::GameObject::Create("UICamera", root);
        cameraGo->transform()->SetPosition({0, 0, -100});
        m_camera = cameraGo->AddComponent<Engine::Camera>();
        // Half the visible height in world units: 2 * 5.4 = 10.8 units over 1080 lines gives the
        // 100 pixels per unit.
        m_camera->orthographicSize = 5.4f;
        auto* canvasGo = Engine::GameObject::CreateUI("Canvas", root);
        m_canvas = canvasGo->AddComponent<Engine::Canvas>();
        m_canvas->renderMode = Engine::RenderMode::ScreenSpaceCamera;
        m_canvas->worldCamera = m_camera;
        m_scaler = canvasGo->AddComponent<Engine::CanvasScaler>();
        m_scaler->referenceResolution = {1920, 1080};
        canvasGo->AddComponent<Engine::GraphicRaycaster>();
        // UIRoot goes on last, when the camera, canvas and scaler already exist below it. None of
        // them is passed in, so it finds them through the hierarchy.
        return root->AddComponent<UIRoot>();
    }
    Engine::Camera* m_camera = nullptr;
    Engine::Canvas* m_canvas = nullptr;
    Engine::CanvasScaler* m_scaler = nullptr;
};

TEST_F(UIRootTest, LogicalSizeAndMatchFollowTheScreenAspect) {
    // Logical height stays 1080 and the width follows the aspect: 1280x720 gives 1280 * 1080 / 720
    // = 1920, and 1080x1920 gives 607.5, cut to 607. Match is 1 (fit height) from 16:9 upwards and
    // 0 (fit width) for narrower screens such as 1440x1080.
    struct Case {
        int w, h;
        int width, height;
        float match;
    } cases[] = {
        {2400, 1080, 2400, 1080, 1}, {1440, 1080, 1440, 1080, 0}, {1920, 1080, 1920, 1080, 1},
        {1280, 720, 1920, 1080, 1},  {2340, 1080, 2340, 1080, 1}, {1080, 1920, 607, 1080, 0},
    };
    for (const auto& c : cases) {
        // Every size starts from a reset runtime, so the root of the previous case plays no part
        // in this one.
        Engine::Runtime::ResetForTests();
        Engine::Screen::SetResolution(c.w, c.h, true);
        UIRoot* root = MakeRoot();
        EXPECT_EQ(UIRoot::Width(), c.width) << c.w << "x" << c.h;
        EXPECT_EQ(UIRoot::Height(), c.height) << c.w << "x" << c.h;
        EXPECT_EQ(m_scaler->matchWidthOrHeight, c.match) << c.w << "x" << c.h;
        // MakeRoot named the object "Root"; the component renames it.
        EXPECT_EQ(root->gameObject()->name(), "UIRoot");
        EXPECT_EQ(UIRoot::UICanvas(), m_canvas);
        EXPECT_EQ(UIRoot::UICamera(), m_camera);
        EXPECT_EQ(UIRoot::CanvasRectTransform(), m_canvas->gameObject()->rectTransform());
    }
}

TEST_F(UIRootTest, MousePositionInUIUnits) {
    // Half of 2400x1080 in both directions, so each screen pixel is two UI units: (300, 135)
    // becomes (600, 270).
    Engine::Screen::SetResolution(1200, 540, true);
    MakeRoot();
    ASSERT_EQ(UIRoot::Width(), 2400);
    MoveTo({1200, 540});
    EXPECT_EQ(UIRoot::mousePosition(), (Engine::Vector2{2400, 1080}));
    MoveTo({300, 135});
    EXPECT_EQ(UIRoot::mousePosition(), (Engine::Vector2{600, 270}));
}

TEST_F(UIRootTest, LayersAreStretchedContainersInDrawingOrder) {
    UIRoot* root = MakeRoot();
    root->InitLayers();
    Engine::Transform* canvas = m_canvas->transform();
    // Fatal, because the loop below dereferences GetChild(i) for six children.
    ASSERT_EQ(canvas->childCount(), 6);
    const char* names[] = {"Scene", "Background", "Normal", "Top", "Tips", "Mask"};
    for (int i = 0; i < 6; ++i) {
        auto* layer = canvas->GetChild(i)->gameObject();
        EXPECT_EQ(layer->name(), names[i]);
        EXPECT_EQ(root->layerSceneObjectDic.at(names[i]).Get(), layer);
        EXPECT_EQ(layer->rectTransform()->anchorMax, (Engine::Vector2{1, 1}));
        EXPECT_EQ(layer->rectTransform()->rect().width,
                  m_canvas->gameObject()->rectTransform()->rect().width);
    }

    // The panel starts without a parent or canvas; InitPanelCanvas puts it under the layer and
    // adds the canvas and raycaster.
    auto* panel = Engine::GameObject::CreateUI("Panel");
    Engine::Canvas* panelCanvas = root->InitPanelCanvas(panel, Core::UILayer::Top);
    ASSERT_NE(panelCanvas, nullptr);
    EXPECT_EQ(panel->transform()->parent()->gameObject()->name(), "Top");
    EXPECT_TRUE(panelCanvas->overrideSorting);
    EXPECT_FALSE(panelCanvas->pixelPerfect);
    EXPECT_EQ(panelCanvas->sortingLayerName, "Default");
    EXPECT_NE(panel->GetComponent<Engine::GraphicRaycaster>(), nullptr);
    EXPECT_EQ(root->InitPanelCanvas(panel, Core::UILayer::Top), panelCanvas);  // nothing added twice
    EXPECT_EQ(panel->GetComponents<Engine::Canvas>().size(), 1u);
}

TEST_F(UIRootTest, WorldAndUIConversions) {
    MakeRoot();
    Step();  // the canvas is placed in front of its camera
    Engine::Vector2 ui;
    EXPECT_TRUE(UIRoot::World2UI({0, 0, 0}, ui));
    EXPECT_NEAR(ui.x, 0, 1e-3);
    EXPECT_NEAR(ui.y, 0, 1e-3);
    EXPECT_TRUE(UIRoot::World2UI({1, -2, 0}, ui));  // 100 pixels per unit, canvas units = pixels here
    EXPECT_NEAR(ui.x, 100, 1e-2);
    EXPECT_NEAR(ui.y, -200, 1e-2);

    // The orthographic view ray runs parallel to the camera axis, so x and y stay and only z
    // follows the depth: -100 + 50 = -50.
    const Engine::Vector3 world = UIRoot::UI2World({1, 2}, 50);
    EXPECT_NEAR(world.x, 1, 1e-4);
    EXPECT_NEAR(world.y, 2, 1e-4);
    EXPECT_NEAR(world.z, -50, 1e-4);  // depth measured from the camera
    m_camera->orthographic = false;
    m_camera->fieldOfView = 60;
    // The perspective ray starts at the camera, (0, 0, -100), and passes (1, 0, 0) at depth 100.
    // At depth 200 x has doubled to 2 and z is -100 + 200 = 100.
    const Engine::Vector3 far = UIRoot::UI2World({1, 0}, 200);  // twice the distance of (1, 0, 0)
    EXPECT_NEAR(far.x, 2, 1e-3);
    EXPECT_NEAR(far.z, 100, 1e-3);
}

TEST_F(UIRootTest, ShakeCameraRendersInWorldSpaceUntilTheShakeEnds) {
    MakeRoot();
    Step();
    const Engine::Vector3 home = m_camera->transform()->position();
    UIRoot::ShakeCamera(0.5f, 1.0f, 10, 90, true);
    // The switch happens within the call, before any frame. A camera-space canvas is placed by its
    // camera and would move along with it, hiding the shake.
    EXPECT_EQ(m_canvas->renderMode, Engine::RenderMode::WorldSpace);
    // Three frames of 0.05 s reach 0.15 s, inside the 0.5 s shake; the ten after them reach 0.65
    // s, past its end.
    Step(3);
    EXPECT_NE(m_camera->transform()->position(), home);
    Step(10);
    EXPECT_EQ(m_canvas->renderMode, Engine::RenderMode::ScreenSpaceCamera);
    // Compared exactly: the camera returns to its starting position with no leftover offset.
    EXPECT_EQ(m_camera->transform()->position(), home);
}

}  // namespace
