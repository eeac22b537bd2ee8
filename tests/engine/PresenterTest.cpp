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
#include "engine/ui/Mask.h"
#include "engine/ui/UISystem.h"
#include "support/EngineTest.h"

namespace {
using Engine::GameObject;
using Engine::ParticleSystem;

// A quarter second is exact in binary, so sums of steps reach limits such as 1.0 and 1.5 without
// rounding error.
constexpr float kDt = 0.25f;

class PresenterTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Registers the component types, so that a prefab document can name one such as
        // "ParticleSystemRenderer" by its type string.
        Engine::UISystem::RegisterComponents();
        Engine::PresenterSystem::RegisterComponents();
    }
};

TEST_F(PresenterTest, SharedMaterialsReachEveryRendererUntilOneTakesItsOwn) {
    // Both children name the same material, "Clip", and the test depends on them getting one
    // shared object for it.
    auto prefab = Engine::Prefab::FromDocument("Effects", Engine::Json::parse(R"({
      "format": "qov-prefab", "version": 1,
      "root": {"name": "Effects", "children": [
        {"name": "A", "components": [{"type": "ParticleSystemRenderer", "fields": {"material": "Clip", "sortingOrder": 3}}]},
        {"name": "B", "components": [{"type": "ParticleSystemRenderer", "fields": {"material": "Clip"}}]}]}})"));
    ASSERT_TRUE(prefab);
    GameObject* root = prefab->Instantiate();
    auto renderers = root->GetComponentsInChildren<Engine::Renderer>();
    // The renderers are indexed below, so a wrong count must end the test here.
    ASSERT_EQ(renderers.size(), 2u);
    EXPECT_EQ(renderers[0]->sortingOrder, 3);
    ASSERT_EQ(renderers[0]->sharedMaterial, renderers[1]->sharedMaterial);
    renderers[0]->sharedMaterial->SetFloat("_MinX", 4);
    EXPECT_EQ(renderers[1]->sharedMaterial->GetFloat("_MinX"), 4);

    // The first call to material() gives this renderer a copy of its own. Changes to the copy stay
    // with it, while changes through sharedMaterial reach every renderer that uses the shared one.
    auto own = renderers[0]->material();
    EXPECT_EQ(own->name, "Clip (Instance)");
    EXPECT_EQ(own->GetFloat("_MinX"), 4) << "the copy starts from the shared values";
    own->SetVector("_Center", {1, 2, 0, 0});
    EXPECT_EQ(renderers[0]->material(), own) << "the copy is made once";
    EXPECT_FALSE(renderers[1]->sharedMaterial->HasProperty("_Center"));
    // A property that was never set reads as a zero vector.
    EXPECT_EQ(renderers[1]->sharedMaterial->GetVector("_Center"), Engine::Vector4());
}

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
    // 4 * 0.25 = 1 second, the full duration, so emission has just ended. The last particles live
    // 0.5 seconds longer, which keeps the system playing.
    StepFrames(4, kDt);
    EXPECT_TRUE(burst->isPlaying()) << "emission ended, the last particles still live";
    EXPECT_FALSE(burst->isEmitting());
    // Two more steps bring the time to 1.5 = duration + startLifetime, when the last particle is
    // gone.
    StepFrames(2, kDt);
    EXPECT_TRUE(burst->isStopped());
    EXPECT_TRUE(child->isPlaying()) << "a looping system plays on";
    // The child started together with its parent and has run all 6 steps: 6 * 0.25 = 1.5.
    EXPECT_FLOAT_EQ(child->time(), 1.5f);

    child->Stop(false);
    EXPECT_FALSE(child->isPlaying());
    // Between playing and stopped there is a third state, in which nothing is emitted but
    // particles remain. Clear removes them and so completes the stop.
    EXPECT_FALSE(child->isStopped()) << "its particles live on";
    child->Clear(false);
    EXPECT_TRUE(child->isStopped());

    // The flag is read on activation, so setting it has no effect until the object is switched off
    // and on.
    child->playOnAwake = true;
    child->gameObject()->SetActive(false);
    child->gameObject()->SetActive(true);
    EXPECT_TRUE(child->isPlaying()) << "playOnAwake plays on every activation";
}

TEST_F(PresenterTest, AnimatorPlaysStatesByNameAndHash) {
    auto* go = GameObject::Create("Combo");
    auto* animator = go->AddComponent<Engine::Animator>();
    // The second value is the length in seconds and the third tells whether the state loops:
    // "Space" loops every second, "SameLevel" runs once for two.
    animator->states = {{"Space", 1, true, 1}, {"SameLevel", 2, false, 1}};
    animator->defaultState = "Space";
    // The states were filled in after AddComponent had already woken the animator. Switching the
    // object off and on makes it enter the default state.
    go->SetActive(false);
    go->SetActive(true);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Space"));

    animator->Play("SameLevel");
    StepFrames(2, kDt);
    auto info = animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("SameLevel"));
    // 2 * 0.25 = 0.5 seconds of a 2 second state is 0.25.
    EXPECT_FLOAT_EQ(info.normalizedTime, 0.25f);
    animator->StopPlayback();
    StepFrames(2, kDt);
    // Two more steps would have given 0.5, so the unchanged value shows that the time stands still
    // after StopPlayback.
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);

    animator->Play(Engine::Animator::StringToHash("Space"));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Space"));
    StepFrames(5, kDt);
    // 5 * 0.25 = 1.25 seconds in a 1 second loop leaves 0.25. It also shows that Play sets the
    // time going again.
    EXPECT_FLOAT_EQ(animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f) << "a loop wraps";

    animator->Play("Missing");
    EXPECT_TRUE(Log().Contains("no state named 'Missing'"));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Space"));
    // The list includes the default state that was entered on activation, but not the name that
    // was refused.
    EXPECT_EQ(animator->playedStates(), (std::vector<std::string>{"Space", "SameLevel", "Space"}));
}

// Counts the size notifications. It calls the base method first, so the mask under test still does
// its own work.
class CountingMask : public Engine::Mask {
public:
    int changes = 0;
    void OnRectTransformDimensionsChange() override {
        Mask::OnRectTransformDimensionsChange();
        ++changes;
    }
};

TEST_F(PresenterTest, MasksNoticeSizeChanges) {
    auto* go = GameObject::CreateUI("Mask");
    go->rectTransform()->sizeDelta = {200, 100};
    auto* mask = go->AddComponent<CountingMask>();
    StepFrames(2, kDt);
    // Two frames have passed but only one notification came, so an unchanged size is not reported
    // again.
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
    // Draws anew in each GUI stage while the flag is set, as a label is not kept from one stage to
    // the next.
    void OnGUI() override {
        if (draw)
            Engine::GUI::Label({0, 0, 100, 20}, "hello",
                               Engine::GUIStyle{12, Engine::TextAnchor::UpperLeft, {}});
    }
};

TEST_F(PresenterTest, GuiLabelsLastUntilTheNextGuiStage) {
    auto* overlay = GameObject::Create("Overlay")->AddComponent<Overlay>();
    StepFrames(2, kDt);
    // Two frames have drawn the label, yet there is one entry: each stage replaces the labels of
    // the one before. The frame number 2 below confirms which one is left.
    ASSERT_EQ(Engine::GUI::Labels().size(), 1u);
    EXPECT_EQ(Engine::GUI::Labels()[0].text, "hello");
    EXPECT_EQ(Engine::GUI::Labels()[0].fontSize, 12);
    EXPECT_EQ(Engine::GUI::Labels()[0].frame, 2);
    overlay->draw = false;
    StepFrames(1, kDt);
    // The GUI stage runs even when nothing is drawn, and it clears the old label.
    EXPECT_TRUE(Engine::GUI::Labels().empty());
}

}  // namespace
