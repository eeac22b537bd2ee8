// The animated presenters on their sample templates: the particle order sorter and its
// order table, the combo presenters, the animator wrapper, the spinner and the frame-time
// overlay, and that every sample template instantiates cleanly.
#include <gtest/gtest.h>

#include "PresenterSupport.h"
#include "UITestSupport.h"
#include "engine/DeviceProfile.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "engine/gui/GUI.h"
#include "engine/render/Animator.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/ui/Text.h"
#include "ui/FPSDisplay.h"
#include "ui/Lianji.h"
#include "ui/Lianji2.h"
#include "ui/MonsterEffect.h"
#include "ui/ParticlesOrderSorter.h"
#include "ui/PlayAnimator.h"
#include "ui/RegisterComponents.h"
#include "ui/Rotate.h"
#include "ui/SkillItemEffect.h"

namespace {
using Core::ParticlesOrderSorter;
using Core::ParticlesOrderType;
using Engine::GameObject;

class PresentersTest : public UITest::UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        Core::RegisterUIComponents();
    }
    // Reads the state on layer 0. The object must carry an Animator, as the result of GetComponent
    // is used unchecked.
    static std::string StateOf(GameObject* go) {
        return go->GetComponent<Engine::Animator>()->GetCurrentAnimatorStateInfo(0).name;
    }
};

TEST_F(PresentersTest, EverySampleTemplateInstantiatesCleanly) {
    // Each name is used twice: as the template's file name and as the type name of the component
    // the template must carry.
    const char* names[] = {"SkeletonGraphicPlayer",
                           "ParticlesOrderSorter",
                           "PlayAnimator",
                           "Lianji",
                           "Lianji2",
                           "Rotate",
                           "FPSDisplay",
                           "MonsterEffect",
                           "SkillItemEffect",
                           "UISuperMask",
                           "SafeAreaAdapter",
                           "Guide"};
    GameObject* canvas = MakeCanvas();
    for (const char* name : names) {
        // Cleared for each template, so that a warning or error is blamed on the one that caused
        // it.
        Log().Clear();
        // The frame-time overlay stays across scene loads, so it is a root of its own.
        const bool root = std::string(name) == "FPSDisplay";
        GameObject* go = UITest::InstantiateSample(name, root ? nullptr : canvas->transform());
        ASSERT_NE(go, nullptr) << name;
        const auto& components = go->components();
        const bool carries = std::any_of(components.begin(), components.end(),
                                         [&](const auto& c) { return c->TypeName() == name; });
        EXPECT_TRUE(carries) << name << " carries its presenter";
        EXPECT_EQ(Log().CountType(Engine::LogType::Warning) + Log().CountType(Engine::LogType::Error), 0)
            << name << ": " << (Log().Entries().empty() ? "" : Log().Entries()[0].condition);
    }
    // References to other objects inside a template must be resolved too, not just the component
    // created.
    auto* effects = GameObject::Find("Canvas/SkillItemEffect")->GetComponent<Core::SkillItemEffect>();
    ASSERT_EQ(effects->InterfaceEffect.size(), 1u);
    EXPECT_EQ(effects->InterfaceEffect[0]->name(), "Icon");
    EXPECT_EQ(GameObject::Find("Canvas/MonsterEffect")->GetComponent<Core::MonsterEffect>()->Effect.size(),
              2u);
}

TEST_F(PresentersTest, SorterFollowsItsCanvasOrTheOrderTable) {
    GameObject* canvas = MakeCanvas("Battle", 10);
    GameObject* effect = UITest::InstantiateSample("ParticlesOrderSorter", canvas->transform());
    auto* sorter = effect->GetComponent<ParticlesOrderSorter>();
    // Passing true includes inactive renderers, which is needed below, where the orders are read
    // while the effect is switched off.
    auto orders = [&] {
        std::vector<int> result;
        for (auto* r : effect->GetComponentsInChildren<Engine::Renderer>(true))
            result.push_back(r->sortingOrder);
        return result;
    };
    // The sample's renderers start at 0 and 2, and the sorter adds the canvas order of 10 to each.
    // It always adds to these initial orders, so repeated updates do not pile up.
    EXPECT_EQ(orders(), (std::vector<int>{10, 12})) << "Auto: the canvas order plus each initial order";
    ASSERT_TRUE(sorter->_particlesInfos);
    EXPECT_EQ(sorter->_particlesInfos->size(), 2u);

    sorter->OrderType = ParticlesOrderType::ZhanDouUI;
    sorter->SetOrder(0);
    // This type has no entry in the table yet, so the update must keep the orders just set and not
    // fall back to the 0 that GetOrder returns for a missing entry.
    sorter->UpdateOrder();
    EXPECT_EQ(orders(), (std::vector<int>{0, 2})) << "no table entry: unchanged";
    EXPECT_EQ(ParticlesOrderSorter::GetOrder(ParticlesOrderType::ZhanDouUI), 0) << "never set";

    ParticlesOrderSorter::SetOrder(ParticlesOrderType::ZhanDouUI, 30);
    // An entry for another type, which must not affect this sorter.
    ParticlesOrderSorter::SetOrder(ParticlesOrderType::ZhanChang, 5);
    EXPECT_EQ(ParticlesOrderSorter::GetOrder(ParticlesOrderType::ZhanDouUI), 30);
    // Reaches the sorters below the canvas and gives each the table's order for its type: 30 + 0
    // and 30 + 2.
    ParticlesOrderSorter::UpdateOrder(canvas);
    EXPECT_EQ(orders(), (std::vector<int>{30, 32}));
    // An order given here overrides the table for this call but is not stored in it: enabling the
    // effect again below brings back 30.
    ParticlesOrderSorter::UpdateOrder(canvas, 100);
    EXPECT_EQ(orders(), (std::vector<int>{100, 102}));

    effect->SetActive(false);
    ParticlesOrderSorter::UpdateOrder(canvas, 7);
    EXPECT_EQ(orders(), (std::vector<int>{100, 102})) << "inactive sorters are left alone";
    effect->SetActive(true);
    EXPECT_EQ(orders(), (std::vector<int>{30, 32})) << "enabling applies the type again";

    Engine::Runtime::ResetForTests();
    EXPECT_EQ(ParticlesOrderSorter::GetOrder(ParticlesOrderType::ZhanDouUI), 0)
        << "the table resets with the engine";
}

TEST_F(PresentersTest, SorterSkipsNestedSortersAndDrivesItsParticleSystems) {
    auto* root = GameObject::Create("Root");
    // Kept inactive while the tree is built, so that the sorters collect their renderers only once
    // all of them are there.
    root->SetActive(false);
    auto* outer = root->AddComponent<ParticlesOrderSorter>();
    auto* own = GameObject::Create("Own", root);
    own->AddComponent<Engine::ParticleSystemRenderer>()->sortingOrder = 1;
    auto* ownSystem = own->AddComponent<Engine::ParticleSystem>();
    auto* nested = GameObject::Create("Nested", root);
    nested->AddComponent<ParticlesOrderSorter>();
    auto* nestedChild = GameObject::Create("Deep", nested);
    nestedChild->AddComponent<Engine::ParticleSystemRenderer>()->sortingOrder = 4;
    auto* bare = GameObject::Create("Bare")->AddComponent<ParticlesOrderSorter>();
    root->SetActive(true);

    ASSERT_TRUE(outer->_particlesInfos);
    ASSERT_EQ(outer->_particlesInfos->size(), 1u) << "the nested sorter's subtree is its own";
    EXPECT_EQ((*outer->_particlesInfos)[0].initOrder, 1);
    outer->SetOrder(20);
    // The nested renderer keeps its 4, while the outer sorter's own renderer goes to 20 + 1.
    EXPECT_EQ(nestedChild->GetComponent<Engine::Renderer>()->sortingOrder, 4);
    EXPECT_EQ(own->GetComponent<Engine::Renderer>()->sortingOrder, 21);

    outer->Stop(true);
    EXPECT_FALSE(ownSystem->isPlaying());
    outer->Play(true);
    EXPECT_TRUE(ownSystem->isPlaying());
    outer->Stop(true);
    // Clearing after a stop must not set the system playing again.
    outer->Clear(true);
    EXPECT_TRUE(ownSystem->isStopped());

    // The list stays null when nothing was found, so each operation has to cope with having none.
    EXPECT_FALSE(bare->_particlesInfos) << "no renderers: no list";
    bare->SetOrder(3);  // and its operations do nothing
    bare->Play(true);
}

TEST_F(PresentersTest, LianjiShowsCombosAndDrivesItsEnergyEffects) {
    GameObject* go = UITest::InstantiateSample("Lianji", MakeCanvas()->transform());
    auto* lianji = go->GetComponent<Core::Lianji>();
    Step();  // Start finds the parts
    Engine::Transform* sameTransform = go->transform()->Find("SameLevel");
    ASSERT_NE(sameTransform, nullptr);
    GameObject* same = sameTransform->gameObject();
    // The parts are looked up once and kept, so later calls work on the same animator that the
    // child object carries.
    ASSERT_EQ(lianji->_sameLevel.Get(), same->GetComponent<Engine::Animator>());
    ASSERT_EQ(lianji->_energyTrail.size(), 3u);

    lianji->PlaySameLevelCombo(3);
    EXPECT_TRUE(same->activeSelf());
    EXPECT_EQ(lianji->_sameText->text, "+3");
    EXPECT_EQ(StateOf(same), "SameLevel");
    // Type selects which variant of an animation plays; 2 gives the repeat combo its RepeatComboR
    // state.
    lianji->Type = 2;
    lianji->PlayRepeatCombo(12);
    EXPECT_EQ(lianji->_repeatText->text, "+12");
    EXPECT_EQ(StateOf(lianji->_repeatCombo->gameObject()), "RepeatComboR");
    // Clearing both hides the object and empties its text, so an old number cannot show up with
    // the next combo.
    lianji->ClearAnimator();
    EXPECT_FALSE(same->activeSelf());
    EXPECT_EQ(lianji->_sameText->text, "");

    lianji->SetXuLiState(true);
    EXPECT_TRUE(lianji->IsPlaying()) << "the charge effect plays on activation";
    lianji->SetXuLiState(false);
    EXPECT_FALSE(lianji->IsPlaying());

    GameObject* energy = lianji->NengLiang[1].Get();
    lianji->Type = 1;
    lianji->PlayEnergyAnimator(1);
    EXPECT_TRUE(energy->activeSelf());
    EXPECT_EQ(StateOf(energy), "gedaowo1");
    // The same energy object plays another state once Type changes: gedaowo1 for 1 and gedaodi1
    // for 0.
    lianji->Type = 0;
    lianji->PlayEnergyAnimator(1);
    EXPECT_EQ(StateOf(energy), "gedaodi1");
    lianji->PlayEnergyEffect(1);
    EXPECT_TRUE(energy->GetComponent<Engine::ParticleSystem>()->isPlaying());
    lianji->StopEnergyEffect(1);
    EXPECT_FALSE(energy->GetComponent<Engine::ParticleSystem>()->isPlaying());
    lianji->SetEnergyTrailEnabled(1, false);
    EXPECT_FALSE(lianji->_energyTrail[1]->enabled);
    // Stopping plays the Space state and also deactivates the object; the list of played states
    // shows that the first of these happened.
    lianji->StopEnergyAnimator(1);
    EXPECT_EQ(energy->GetComponent<Engine::Animator>()->playedStates().back(), "Space");
    EXPECT_FALSE(energy->activeSelf());
    lianji->SetCardEffect(2, true);
    EXPECT_TRUE(lianji->DanWei[2]->activeSelf());

    // The arrays hold three entries, so 3 is the first index past the end. The calls must return
    // without a warning as well as without a crash, as the count at the end of the test covers
    // them.
    for (int index : {-1, 3, 100}) {  // outside the arrays: ignored
        lianji->SetCardEffect(index, true);
        lianji->SetEnergyTrailEnabled(index, true);
        lianji->PlayEnergyAnimator(index);
        lianji->StopEnergyAnimator(index);
        lianji->PlayEnergyEffect(index);
        lianji->StopEnergyEffect(index);
    }
    EXPECT_EQ(Log().CountType(Engine::LogType::Warning), 0);
}

TEST_F(PresentersTest, Lianji2AndPlayAnimatorPlayTheirStates) {
    GameObject* go = UITest::InstantiateSample("Lianji2");
    auto* lianji2 = go->GetComponent<Core::Lianji2>();
    lianji2->SetBaoQi(true);
    EXPECT_TRUE(lianji2->BaoQi->activeSelf());
    lianji2->PlayAnimator();
    EXPECT_TRUE(lianji2->ZiDanEffect->activeSelf());
    EXPECT_EQ(StateOf(lianji2->ZiDanAnimator->gameObject()), "wodaodi");
    // _eType picks the direction: the template's own value plays wodaodi, and 2 plays didaowo.
    lianji2->_eType = 2;
    lianji2->PlayAnimator();
    EXPECT_EQ(StateOf(lianji2->ZiDanAnimator->gameObject()), "didaowo");
    lianji2->StopAnimator();
    EXPECT_EQ(StateOf(lianji2->ZiDanAnimator->gameObject()), "Space");
    EXPECT_FALSE(lianji2->ZiDanEffect->activeSelf());
    lianji2->SetTrailEnabled(true);
    EXPECT_TRUE(lianji2->Trail->enabled);
    lianji2->SetBoom(true);
    EXPECT_TRUE(lianji2->BaoZha->activeSelf());

    GameObject* animated = UITest::InstantiateSample("PlayAnimator");
    auto* player = animated->GetComponent<Core::PlayAnimator>();
    // Play takes a state either by hash, as here, or by name, as further down.
    player->Play(Engine::Animator::StringToHash("Open"));
    EXPECT_EQ(StateOf(animated), "Open");
    StepFrames(1, 0.25f);
    player->Stop();
    StepFrames(1, 0.25f);
    EXPECT_FLOAT_EQ(animated->GetComponent<Engine::Animator>()->GetCurrentAnimatorStateInfo(0).normalizedTime,
                    0.5f);
    player->Play("Idle");
    EXPECT_EQ(StateOf(animated), "Idle");
    // The wrapper has to accept an object without an Animator, where both calls do nothing.
    auto* bare = GameObject::Create("Bare")->AddComponent<Core::PlayAnimator>();
    bare->Play("Idle");  // no animator: nothing happens
    bare->Stop();
}

TEST_F(PresentersTest, RotateSpinsAHundredDegreesASecond) {
    GameObject* go = UITest::InstantiateSample("Rotate");
    go->transform()->SetLocalEulerAngles({10, 20, 30});
    // Four frames of 0.25 s make one second, so y goes from 20 to 120 while x and z stay as they
    // were set.
    StepFrames(4, 0.25f);
    const Engine::Vector3 angles = go->transform()->localEulerAngles();
    EXPECT_FLOAT_EQ(angles.x, 10);
    EXPECT_FLOAT_EQ(angles.y, 120);
    EXPECT_FLOAT_EQ(angles.z, 30);
    Engine::Time::SetTimeScale(0.5f);
    // At half speed these two frames count as 0.25 s in all, which adds 25 degrees.
    StepFrames(2, 0.25f);
    EXPECT_FLOAT_EQ(go->transform()->localEulerAngles().y, 145) << "scaled frame time";
}

TEST_F(PresentersTest, FrameTimeLabel) {
    Engine::Screen::SetResolution(1080, 2400, true);
    GameObject* go = UITest::InstantiateSample("FPSDisplay");
    auto* display = go->GetComponent<Core::FPSDisplay>();
    StepFrames(1, 0.02f);
    // The value is smoothed: each frame moves it a tenth of the way to the real frame time, so the
    // first 0.02 s frame lifts it from 0 to 0.002.
    EXPECT_FLOAT_EQ(display->deltaTime, 0.002f);
    ASSERT_EQ(Engine::GUI::Labels().size(), 1u);
    const Engine::OverlayLabel& label = Engine::GUI::Labels()[0];
    // The label spans the screen's width, and its height and font size of 48 are 2 percent of the
    // 2400 pixel height.
    EXPECT_EQ(label.position, (Engine::Rect{0, 0, 1080, 48}));
    EXPECT_EQ(label.fontSize, 48);
    EXPECT_EQ(label.color, Engine::Color::white());
    EXPECT_EQ(label.alignment, Engine::TextAnchor::UpperLeft);
    // The text shows the smoothed value, not the real frame time: 0.002 s is 2.0 ms, and 1 / 0.002
    // is 500 fps.
    EXPECT_EQ(label.text, "2.0 ms (500 fps)");
    // After 200 frames the remaining difference has shrunk by 0.9 to the power of 200, far below
    // the tolerance.
    StepFrames(200, 0.02f);
    EXPECT_NEAR(display->deltaTime, 0.02f, 1e-5f);
    EXPECT_EQ(Engine::GUI::Labels()[0].text, "20.0 ms (50 fps)");

    // The last case guards the rounding: 1 / 2.0 is 0.5, which printf would commonly print as 0
    // with no decimals, since it rounds halves to even.
    const std::pair<float, const char*> cases[] = {
        {1.0f / 60.0f, "16.7 ms (60 fps)"},
        {0.0333333f, "33.3 ms (30 fps)"},
        {0.25f, "250.0 ms (4 fps)"},
        {2.0f, "2000.0 ms (1 fps)"},  // 0.5 fps: halves round away from zero
    };
    for (const auto& [dt, text] : cases)
        EXPECT_EQ(Core::FPSDisplay::FormatText(dt), text) << dt;

    // The new scene is empty, so an overlay found afterwards can only be the one created before
    // the load.
    Engine::SceneManager::LoadSceneFromDocument(
        "Next",
        Engine::Json::parse(R"({"format": "qov-scene", "version": 1, "name": "Next", "objects": []})"));
    Step();
    EXPECT_NE(GameObject::Find("FPSDisplay"), nullptr) << "it survives scene loads";
}

}  // namespace
