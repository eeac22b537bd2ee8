// The engine's presentation pieces, headless: shared and per-instance materials, particle
// system timing, the animator's states, masks noticing size changes, and GUI labels.
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/RectTransform.h"
#include "engine/gui/GUI.h"
#include "engine/render/Animator.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/render/PresenterSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"
#include "engine/ui/UISystem.h"
#include "support/EngineTest.h"

namespace {
using Engine::GameObject;
using Engine::ParticleSystem;

// A quarter second is exact in binary, so four steps add up to exactly one second and the expected
// times below carry no rounding drift.
constexpr float kDt = 0.25f;

class PresenterTest : public QovTest::EngineTest {
protected:
    // The prefab documents in these tests name components by strings such as "Image" and
    // "Animator", so the UI and presenter types are registered before a test instantiates one.
    void SetUp() override {
        EngineTest::SetUp();
        Engine::UISystem::RegisterComponents();
        Engine::PresenterSystem::RegisterComponents();
    }
};

// Both renderers name the material "Clip" and must end up with one shared object. Asking a
// renderer for material() then gives it a private copy, and writes to that copy must stay out of
// the shared one.
TEST_F(PresenterTest, SharedMaterialsReachEveryRendererUntilOneTakesItsOwn) {
    auto prefab = Engine::Prefab::FromDocument("Effects", Engine::Json::parse(R"({
      "format": "qov-prefab", "version": 1,
      "root": {"name": "Effects", "children": [
        {"name": "A", "components": [{"type": "ParticleSystemRenderer", "fields": {"material": "Clip", "sortingOrder": 3}}]},
        {"name": "B", "components": [{"type": "ParticleSystemRenderer", "fields": {"material": "Clip"}}]}]}})"));
    ASSERT_TRUE(prefab);
    GameObject* root = prefab->Instantiate();
    auto renderers = root->GetComponentsInChildren<Engine::Renderer>();
    ASSERT_EQ(renderers.size(), 2u);
    EXPECT_EQ(renderers[0]->sortingOrder, 3);
    // This compares pointers, not contents: the write to _MinX below can reach the second renderer
    // only if the object is the same.
    ASSERT_EQ(renderers[0]->sharedMaterial, renderers[1]->sharedMaterial);
    renderers[0]->sharedMaterial->SetFloat("_MinX", 4);
    EXPECT_EQ(renderers[1]->sharedMaterial->GetFloat("_MinX"), 4);

    auto own = renderers[0]->material();
    EXPECT_EQ(own->name, "Clip (Instance)");
    EXPECT_EQ(own->GetFloat("_MinX"), 4) << "the copy starts from the shared values";
    own->SetVector("_Center", {1, 2, 0, 0});
    EXPECT_EQ(renderers[0]->material(), own) << "the copy is made once";
    // Checked on the other renderer, which still holds the shared object. A property that was
    // never set reads as a default Vector4 instead of failing.
    EXPECT_FALSE(renderers[1]->sharedMaterial->HasProperty("_Center"));
    EXPECT_EQ(renderers[1]->sharedMaterial->GetVector("_Center"), Engine::Vector4());
}

// A non-looping system passes through three stages: emitting until its duration ends, still
// playing while particles live, then stopped. With duration 1 and lifetime 0.5 that is 1.5 s, or
// six steps.
TEST_F(PresenterTest, ParticleSystemsRunForTheirDurationAndLifetime) {
    auto* go = GameObject::Create("Burst");
    go->SetActive(false);  // so that playOnAwake is off before the systems wake
    auto* burst = go->AddComponent<ParticleSystem>();
    burst->playOnAwake = false;
    burst->loop = false;
    burst->duration = 1;
    burst->startLifetime = 0.5f;
    auto* child = GameObject::Create("Sparks", go)->AddComponent<ParticleSystem>();
    child->playOnAwake = false;
    go->SetActive(true);
    StepFrames(1, kDt);
    EXPECT_TRUE(burst->isStopped());

    burst->Play();  // with children
    EXPECT_TRUE(child->isPlaying());
    // Four steps reach 1.0 s, the end of emission. A particle born just before that has up to 0.5
    // s left, so isPlaying and isEmitting disagree here.
    StepFrames(4, kDt);
    EXPECT_TRUE(burst->isPlaying()) << "emission ended, the last particles still live";
    EXPECT_FALSE(burst->isEmitting());
    // Two more steps reach 1.5 s, when the last possible particle is gone.
    StepFrames(2, kDt);
    EXPECT_TRUE(burst->isStopped());
    EXPECT_TRUE(child->isPlaying()) << "a looping system plays on";
    // Six steps of 0.25 s since the parent's Play, which started the child as well.
    EXPECT_FLOAT_EQ(child->time(), 1.5f);

    // Stop ends the playing state but leaves live particles, so for a while the system is neither
    // playing nor stopped. Clear removes them, and that completes the stop.
    child->Stop(false);
    EXPECT_FALSE(child->isPlaying());
    EXPECT_FALSE(child->isStopped()) << "its particles live on";
    child->Clear(false);
    EXPECT_TRUE(child->isStopped());

    // The flag is changed while the object is active and takes effect at the next activation,
    // hence the switch off and on.
    child->playOnAwake = true;
    child->gameObject()->SetActive(false);
    child->gameObject()->SetActive(true);
    EXPECT_TRUE(child->isPlaying()) << "playOnAwake plays on every activation";
}

// Follows one animator through its default state, a state played by name, a stop, a state played
// by hash and a name that does not exist.
TEST_F(PresenterTest, AnimatorPlaysStatesByNameAndHash) {
    auto* go = GameObject::Create("Combo");
    auto* animator = go->AddComponent<Engine::Animator>();
    // Space lasts 1 s and loops, SameLevel lasts 2 s and does not. The normalized times below are
    // elapsed time divided by these lengths.
    animator->states = {{"Space", 1, true, 1}, {"SameLevel", 2, false, 1}};
    animator->defaultState = "Space";
    // The component was added to an active object before its states were filled in, so a fresh
    // activation is needed for it to enter defaultState.
    go->SetActive(false);
    go->SetActive(true);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Space"));

    animator->Play("SameLevel");
    StepFrames(2, kDt);
    auto info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("SameLevel"));
    // Two steps are 0.5 s, a quarter of the 2 s length.
    EXPECT_FLOAT_EQ(info.normalizedTime, 0.25f);
    // The stop freezes the time at 0.25; the same two steps would otherwise have brought it to
    // 0.5. The next Play sets the animator running again.
    animator->StopPlayback();
    StepFrames(2, kDt);
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);

    animator->Play(Engine::Animator::StringToHash("Space"));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Space"));
    StepFrames(5, kDt);
    // Five steps are 1.25 s of a 1 s loop, which leaves 0.25 after the wrap.
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f) << "a loop wraps";

    // An unknown name is logged and the current state stays. It adds nothing to playedStates,
    // whose first entry is the default state entered on activation.
    animator->Play("Missing");
    EXPECT_TRUE(Log().Contains("no state named 'Missing'"));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Space"));
    EXPECT_EQ(animator->playedStates(), (std::vector<std::string>{"Space", "SameLevel", "Space"}));
}

// Bad curves fail at two points. An unknown property is dropped while the document is read, but a
// curve whose target is absent is kept and reported when the state runs, without stopping the
// other curves.
TEST_F(PresenterTest, AnimatorCurvesDriveTheirTargetsEveryStep) {
    auto prefab = Engine::Prefab::FromDocument("Badge", Engine::Json::parse(R"({
      "format": "qov-prefab", "version": 1,
      "root": {"name": "Badge", "ui": true, "components": [{"type": "Animator", "fields": {
        "defaultState": "Intro", "states": [
          {"name": "Intro", "curves": [
            {"path": "Icon", "property": "anchoredPosition.x", "keys": [[0, 0], [1, 100]]},
            {"path": "Icon", "property": "sizeDelta.y", "keys": [[0, 10], [1, 30]]},
            {"path": "Icon", "property": "localScale", "keys": [[0, 1], [1, 2]]},
            {"path": "Icon", "property": "localEulerAngles.z", "keys": [[0, 0], [1, 90]]},
            {"path": "Icon", "property": "color.a", "keys": [[0, 0], [1, 1]]},
            {"path": "Icon/Glow", "property": "active", "keys": [[0, 0], [0.5, 1]]},
            {"path": "Gone", "property": "color.a", "keys": [[0, 1]]},
            {"property": "color.g", "keys": [[0, 1]]},
            {"property": "colour.g", "keys": [[0, 1]]}]},
          {"name": "Pulse", "length": 1, "wrapMode": "PingPong", "curves": [
            {"path": "Icon", "property": "color.r", "keys": [[0, 0], [1, 1]]}]},
          {"name": "Odd", "wrapMode": "Sideways"}]}}],
       "children": [{"name": "Icon", "ui": true, "components": [{"type": "Image"}],
         "children": [{"name": "Glow", "ui": true, "active": false}]}]}})"));
    ASSERT_TRUE(prefab);
    GameObject* root = prefab->Instantiate();
    ASSERT_TRUE(root);
    // Curves are counted from zero, so 8 is the ninth and last one of Intro. That leaves the eight
    // counted below, including the two that find no target.
    EXPECT_TRUE(Log().Contains("curve 8: unknown property 'colour.g'")) << "a bad curve is named";
    EXPECT_TRUE(Log().Contains("animator state 'Odd': unknown wrapMode \"Sideways\""));
    auto* animator = root->GetComponent<Engine::Animator>();
    ASSERT_EQ(animator->states.size(), 3u) << "states with bad parts stay";
    EXPECT_EQ(animator->states[0].curves.size(), 8u);
    EXPECT_FLOAT_EQ(animator->states[0].length, 1) << "no length: the last key's time";

    GameObject* icon = root->transform()->Find("Icon")->gameObject();
    GameObject* glow = root->transform()->Find("Icon/Glow")->gameObject();
    auto* image = icon->GetComponent<Engine::Image>();
    // At 0.25 s each linear curve is a quarter of the way: x is 0 + 100 * 0.25 = 25, the height 10
    // + 20 * 0.25 = 15, the angle 90 * 0.25 = 22.5.
    StepFrames(1, kDt);
    EXPECT_FLOAT_EQ(icon->rectTransform()->anchoredPosition.x, 25);
    EXPECT_FLOAT_EQ(icon->rectTransform()->sizeDelta.y, 15);
    EXPECT_FLOAT_EQ(icon->transform()->localScale().x, 1.25f);
    // The localScale curve has a single number per key, and it drives z as well as x.
    EXPECT_FLOAT_EQ(icon->transform()->localScale().z, 1.25f);
    EXPECT_FLOAT_EQ(icon->transform()->localEulerAngles().z, 22.5f);
    EXPECT_FLOAT_EQ(image->color.a, 0.25f);
    // The active curve does not switch halfway between its keys: at 0.25 s a blend would read 0.5,
    // yet the object stays off until the key at 0.5 s.
    EXPECT_FALSE(glow->activeSelf());
    EXPECT_TRUE(Log().Contains("state 'Intro': no object at 'Gone'"));
    // A curve without a path aims at the animator's own object, and Badge has no graphic whose
    // color could change.
    EXPECT_TRUE(Log().Contains("state 'Intro': 'Badge' has nothing the curve can animate"));
    StepFrames(1, kDt);
    EXPECT_TRUE(glow->activeSelf()) << "on from the key at 0.5 s";
    // Now 1.5 s into a state of 1 s.
    StepFrames(4, kDt);
    EXPECT_FLOAT_EQ(icon->rectTransform()->anchoredPosition.x, 100) << "a clamped state holds its end";
    EXPECT_FLOAT_EQ(image->color.a, 1);
    EXPECT_EQ(Log().Count("no object at 'Gone'"), 1) << "one warning per entry into the state";

    // A value no Intro key holds, written from outside: if it survives the next step, the animator
    // did not write.
    icon->rectTransform()->anchoredPosition.x = -5;
    animator->StopPlayback();
    StepFrames(1, kDt);
    EXPECT_FLOAT_EQ(icon->rectTransform()->anchoredPosition.x, -5) << "a stopped animator writes nothing";

    animator->Play("Pulse");
    StepFrames(6, kDt);  // 1.5 s: on the way back
    // PingPong runs backwards after the first length: 1.5 s reads the curve at 0.5, and 1.75 s
    // reads it at 0.25.
    EXPECT_FLOAT_EQ(image->color.r, 0.5f);
    StepFrames(1, kDt);
    EXPECT_FLOAT_EQ(image->color.r, 0.25f);
    // Pulse has no alpha curve, so the value Intro left behind stays; changing state does not
    // restore what the earlier one animated.
    EXPECT_FLOAT_EQ(image->color.a, 1) << "a curve of another state no longer writes";
}

class CountingMask : public Engine::Mask {
public:
    int changes = 0;
    void OnRectTransformDimensionsChange() override {
        // The base handler runs first, so the mask still does its own work and the count is a pure
        // addition.
        Mask::OnRectTransformDimensionsChange();
        ++changes;
    }
};

TEST_F(PresenterTest, MasksNoticeSizeChanges) {
    auto* go = GameObject::CreateUI("Mask");
    go->rectTransform()->sizeDelta = {200, 100};
    auto* mask = go->AddComponent<CountingMask>();
    StepFrames(2, kDt);
    // Two frames at one size give one notification: the first frame finds a size it has not seen,
    // the second finds it unchanged.
    EXPECT_EQ(mask->changes, 1) << "the first look counts";
    EXPECT_EQ(mask->ClipRect().width, 200);
    go->rectTransform()->anchoredPosition = {50, 0};
    StepFrames(1, kDt);
    EXPECT_EQ(mask->changes, 1) << "moving is not resizing";
    go->rectTransform()->sizeDelta = {300, 100};
    StepFrames(1, kDt);
    EXPECT_EQ(mask->changes, 2);
    EXPECT_EQ(mask->ClipRect().width, 300);
}

class Overlay : public Engine::Behaviour {
public:
    bool draw = true;
    void OnGUI() override {
        // The label is issued anew in each GUI stage while draw is set, so clearing the flag is
        // enough to make it vanish.
        if (draw)
            Engine::GUI::Label({0, 0, 100, 20}, "hello",
                               Engine::GUIStyle{12, Engine::TextAnchor::UpperLeft, {}});
    }
};

TEST_F(PresenterTest, GuiLabelsLastUntilTheNextGuiStage) {
    auto* overlay = GameObject::Create("Overlay")->AddComponent<Overlay>();
    StepFrames(2, kDt);
    // Two frames have each drawn the label, yet one remains: the list is replaced at each GUI
    // stage, not appended to. Its frame number 2 shows it is the later one.
    ASSERT_EQ(Engine::GUI::Labels().size(), 1u);
    EXPECT_EQ(Engine::GUI::Labels()[0].text, "hello");
    EXPECT_EQ(Engine::GUI::Labels()[0].fontSize, 12);
    EXPECT_EQ(Engine::GUI::Labels()[0].frame, 2);
    overlay->draw = false;
    StepFrames(1, kDt);
    EXPECT_TRUE(Engine::GUI::Labels().empty());
}

}  // namespace
