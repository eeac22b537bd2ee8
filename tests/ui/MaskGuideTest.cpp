// Masks, safe area and guide on their sample templates: the particle clip rectangle on the
// shared material, the safe-area fit for notched device profiles, and the guide's hole and
// its pass-through of presses to the target through the UI event system.
#include <gtest/gtest.h>

#include "PresenterSupport.h"
#include "UITestSupport.h"
#include "core/Observable.h"
#include "engine/DeviceProfile.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/render/SharedMaterials.h"
#include "ui/EventPermeate.h"
#include "ui/Guide.h"
#include "ui/RegisterComponents.h"
#include "ui/SafeAreaAdapter.h"
#include "ui/UISuperMask.h"

namespace {
using Engine::GameObject;
using Engine::Rect;
using Engine::Vector2;

class MaskGuideTest : public UITest::UIFixture {
protected:
    // The samples are built from JSON documents, so the component types are registered before a
    // test instantiates one.
    void SetUp() override {
        UIFixture::SetUp();
        Core::RegisterUIComponents();
        GameObject::Create("Observable")->AddComponent<Common::Observable>();
    }
};

TEST_F(MaskGuideTest, SuperMaskHandsItsRectangleToTheSharedParticleMaterial) {
    GameObject* canvas = MakeCanvas();
    GameObject* go = UITest::InstantiateSample("UISuperMask", canvas->transform());
    auto* mask = go->GetComponent<Core::UISuperMask>();
    // An effect elsewhere that uses the same material, and a hidden one below the mask.
    auto* elsewhere = GameObject::Create("Elsewhere")->AddComponent<Engine::ParticleSystemRenderer>();
    elsewhere->sharedMaterial = Engine::SharedMaterials::Get("UIParticleClip");
    // Inactive and with a material of its own, so it gets the bounds only if the mask also visits
    // hidden renderers below it and writes to their materials.
    auto* hidden = GameObject::Create("Hidden", go);
    hidden->SetActive(false);
    auto* hiddenRenderer = hidden->AddComponent<Engine::ParticleSystemRenderer>();
    hiddenRenderer->sharedMaterial = std::make_shared<Engine::Material>("Other");

    Step();  // the first look at the rectangle refreshes
    const auto clip = Engine::SharedMaterials::Get("UIParticleClip");
    // Rect only carries four numbers here: its last two fields hold the maximum x and y, not a
    // width and height.
    auto bounds = [](const Engine::Material& m) {
        return Rect{m.GetFloat("_MinX"), m.GetFloat("_MinY"), m.GetFloat("_MaxX"), m.GetFloat("_MaxY")};
    };
    EXPECT_EQ(bounds(*clip), (Rect{760, 390, 1160, 690})) << "a 400x300 rectangle in the middle of 1920x1080";
    EXPECT_EQ(bounds(*hiddenRenderer->sharedMaterial), bounds(*clip)) << "inactive renderers too";
    EXPECT_EQ(Log().Count("MinX:760,MaxX:1160,MinY:390,MaxY:690"), 1);

    mask->Refresh();
    mask->Refresh();
    EXPECT_EQ(Log().Count("MinX:"), 1) << "unchanged bounds are not logged again";
    // From here the expected bounds are the old ones moved by 100 and -50.5: 760 becomes 860 and
    // 390 becomes 339.5. They reach the material only at the explicit Refresh.
    go->rectTransform()->anchoredPosition = {100, -50.5f};
    Step();
    EXPECT_EQ(clip->GetFloat("_MinX"), 760) << "moving alone does not refresh";
    mask->Refresh();
    EXPECT_EQ(bounds(*clip), (Rect{860, 339.5f, 1260, 639.5f}));
    EXPECT_EQ(bounds(*elsewhere->sharedMaterial), bounds(*clip)) << "the shared material clips every effect";
    // After a refresh that changed the bounds, the m_Last fields hold the previous ones, not those
    // just written.
    EXPECT_EQ((Rect{mask->m_LastminX, mask->m_LastminY, mask->m_LastmaxX, mask->m_LastmaxY}),
              (Rect{760, 390, 1160, 690}));
    EXPECT_TRUE(Log().Contains("MinX:860,MaxX:1260,MinY:339.5,MaxY:639.5"));

    // The rectangle shrinks around its centre at (1060, 489.5), so x runs from 960 to 1160 and y
    // from 439.5 to 539.5.
    go->rectTransform()->sizeDelta = {200, 100};
    Step();
    EXPECT_EQ(bounds(*clip), (Rect{960, 439.5f, 1160, 539.5f})) << "a new size refreshes by itself";
}

TEST(SafeAreaFitTest, InsetsBothSidesByTheLargerCut) {
    struct Case {
        const char* what;
        Rect safeArea;
        float side;
        float top;
    };
    const float w = 2400, h = 1080;
    // The expected side is the larger of the left edge and the screen width less the safe width. A
    // 44 cut on each side leaves 2312 of 2400, so the second value is 88 and both sides move in by
    // 88. The standard area keeps the full width, so its left edge of 110 decides.
    const Case cases[] = {
        {"standard safe area", {w * 0.045833334f, 0, w, h}, 110, 1},
        {"44 cut on the left", {44, 0, w - 44, h}, 44, 1},
        {"44 cut on the right", {0, 0, w - 44, h}, 44, 1},
        {"44 cut on each side", {44, 0, w - 88, h}, 88, 1},
        {"no cut, lower bar", {0, 40, w, h - 40}, 0, (h - 40) / h},
    };
    for (const auto& c : cases) {
        const auto [lo, hi] = Core::SafeAreaAdapter::FitAnchors(c.safeArea, w, h);
        // Anchors are fractions of the screen, so they are scaled back to pixels for the
        // comparison.
        EXPECT_NEAR(lo.x * w, c.side, 1e-3) << c.what;
        EXPECT_NEAR((1 - hi.x) * w, c.side, 1e-3) << c.what;
        // A bar at the bottom does not lift the lower edge; its 40 pixels only lower the upper
        // anchor, to 1040 / 1080.
        EXPECT_EQ(lo.y, 0) << c.what;
        EXPECT_FLOAT_EQ(hi.y, c.top) << c.what;
    }
}

TEST_F(MaskGuideTest, SafeAreaAdapterFitsTheNotchedProfileInItsFirstFrames) {
    // The notched profile and the resolution are in place before the panel exists, because the
    // adapter fits only during its first frames.
    Engine::DeviceProfile profile = Engine::Device::Profile();
    profile.screenWidth = 2400;
    profile.screenHeight = 1080;
    profile.safeArea = Rect{44, 0, 2356, 1080};  // a notch on the left
    Engine::Device::SetProfile(profile);
    Engine::Screen::SetResolution(2400, 1080, true);
    GameObject* panel = UITest::InstantiateSample("SafeAreaAdapter", MakeCanvas()->transform());
    auto* adapter = panel->GetComponent<Core::SafeAreaAdapter>();
    EXPECT_EQ(adapter->Panel.Get(), panel->rectTransform());
    EXPECT_EQ(adapter->_lastSafeArea, Rect{}) << "nothing before the first frame";
    Step();
    // A cut on the left makes the device use the standard safe area: 110 pixels each side.
    const Rect placed = panel->rectTransform()->WorldRect();
    EXPECT_NEAR(placed.x, 110, 0.01);
    EXPECT_NEAR(placed.width, 2400 - 220, 0.01);
    EXPECT_NEAR(placed.height, 1080, 0.01);

    Step(12);
    // FitAnchors would turn this area into an inset of 100, so the 110 below shows that the
    // adapter has stopped looking.
    profile.safeArea = Rect{0, 0, 2300, 1000};
    Engine::Device::SetProfile(profile);
    Step(3);
    EXPECT_NEAR(panel->rectTransform()->WorldRect().x, 110, 0.01) << "later changes are not followed";
}

// Notes the pointer events that reach its object, in order, so a test can tell who received a
// press and who did not.
class Recorder : public Engine::Behaviour,
                 public Engine::IPointerDownHandler,
                 public Engine::IPointerUpHandler,
                 public Engine::IPointerClickHandler {
public:
    std::vector<std::string> calls;
    void OnPointerDown(Engine::PointerEventData&) override { calls.push_back("down"); }
    void OnPointerUp(Engine::PointerEventData&) override { calls.push_back("up"); }
    void OnPointerClick(Engine::PointerEventData&) override { calls.push_back("click"); }
};

class GuideTest : public MaskGuideTest {
protected:
    // The order of creation matters: the guide comes last under the same canvas and so lies over
    // both the button and the full-screen image behind it.
    void SetUp() override {
        MaskGuideTest::SetUp();
        GameObject* canvas = MakeCanvas();
        behind = MakeImage(canvas, "Behind", {0, 0, 1920, 1080})->AddComponent<Recorder>();
        button = MakeImage(canvas, "Button", {200, 100, 200, 100});
        buttonCalls = button->AddComponent<Recorder>();
        guide = UITest::InstantiateSample("Guide", canvas->transform())->GetComponent<Core::Guide>();
        Step();
    }
    void Tap(Vector2 p) {
        Press(p);
        Release(p);
    }
    Recorder* behind = nullptr;
    GameObject* button = nullptr;
    Recorder* buttonCalls = nullptr;
    Core::Guide* guide = nullptr;
};

TEST_F(GuideTest, TheHoleOpensOverTheCanvasAndClosesOntoTheTarget) {
    ASSERT_TRUE(guide->material);
    EXPECT_FALSE(guide->material->HasProperty("_Center"));
    guide->ResetTarget();  // no target: nothing
    EXPECT_FALSE(guide->material->HasProperty("_Center"));

    // Setting a target does three things at once: it points the event pass-through at the button,
    // centres the hole on it and opens the hole to its full size.
    guide->ResetTarget(button->rectTransform());
    EXPECT_EQ(guide->GetComponent<Core::EventPermeate>()->target.Get(), button);
    // The centre is measured from the middle of the canvas: the button's middle (300, 150) less
    // (960, 540) is (-660, -390).
    EXPECT_EQ(guide->material->GetVector("_Center"), (Engine::Vector4{300 - 960, 150 - 540, 0, 0}));
    // The upper right corner is the one farthest from the button, about 1868 away, so the hole
    // starts by uncovering the whole canvas.
    const float far = Vector2(960 + 660, 540 + 390).magnitude();  // to the canvas's upper right
    EXPECT_FLOAT_EQ(guide->current, far);
    EXPECT_FLOAT_EQ(guide->material->GetFloat("_Silder"), far);
    // Despite its name, diameter holds half the target's diagonal, about 111.8, which is the
    // distance from the button's centre to its corners.
    EXPECT_FLOAT_EQ(guide->diameter, Vector2(200, 100).magnitude() / 2);

    float previous = guide->current;
    // The hole must shrink on each frame without ever going below its final size.
    for (int i = 0; i < 20; ++i) {  // one second
        Step();
        EXPECT_LT(guide->current, previous);
        EXPECT_GE(guide->current, guide->diameter);
        previous = guide->current;
    }
    EXPECT_NEAR(guide->current, guide->diameter, 0.5f);
    EXPECT_FLOAT_EQ(guide->material->GetFloat("_Silder"), guide->current);

    guide->ResetTarget(button->rectTransform());
    EXPECT_FLOAT_EQ(guide->current, far) << "a new target opens the hole again";

    guide->SetImageColor(false);
    EXPECT_EQ(guide->m_img->color, Engine::Color(0, 0, 0, 0));
    guide->SetImageColor(true);
    EXPECT_EQ(guide->m_img->color, Engine::Color(0, 0, 0, 0));
}

TEST_F(GuideTest, PressesReachTheTargetAndNothingElse) {
    guide->ResetTarget(button->rectTransform());
    // This is the middle of the button. The full-screen image lies there too, but must not receive
    // the press.
    Tap({300, 150});
    EXPECT_EQ(buttonCalls->calls, (std::vector<std::string>{"down", "up", "click"}));
    EXPECT_TRUE(behind->calls.empty());

    buttonCalls->calls.clear();
    Tap({1000, 800});
    EXPECT_TRUE(buttonCalls->calls.empty()) << "a press elsewhere reaches nothing below the guide";
    EXPECT_TRUE(behind->calls.empty());

    // With its image off the guide no longer catches presses, so the same point now reaches the
    // image behind.
    guide->ImgEnabled(false);
    Tap({1000, 800});
    EXPECT_EQ(behind->calls, (std::vector<std::string>{"down", "up", "click"}))
        << "without the dimming layer";
}

}  // namespace
