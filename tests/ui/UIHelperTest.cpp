/*
 * Exercises the static UI helpers on small object trees built in each test: finding or adding
 * components, parenting, colours, layout, fades, translation and the startup skeleton. Most checks
 * compare state just before and after a call, while the skeleton, language and fade tests also
 * need frames to pass. Several cases fix which objects a helper skips, such as an object's own
 * graphic or an inactive label, since the helpers differ in this.
 */
#include "ui/UIHelper.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "async/Await.h"
#include "content/LanguageManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/Tween.h"
#include "ui/RegisterComponents.h"

namespace {
using Core::UIHelper;
using Engine::Color;
using Engine::GameObject;

class UIHelperTest : public UITest::UIFixture {
protected:
    // Builds a text label under parent. The isLanguage flag is what marks a label for translation,
    // so tests can place marked and unmarked labels side by side.
    static Engine::Text* Label(GameObject* parent, const std::string& name, const std::string& text,
                               bool isLanguage) {
        auto* label = GameObject::CreateUI(name, parent)->AddComponent<Engine::Text>();
        label->text = text;
        label->isLanguage = isLanguage;
        return label;
    }
};

TEST_F(UIHelperTest, CheckCompAddsOnlyWhenMissing) {
    // Registered first because the checks below also ask for a component by its type name, as a
    // string.
    Core::RegisterUIComponents();
    auto* go = GameObject::CreateUI("Panel");
    auto* image = UIHelper::CheckComp<Engine::Image>(go);
    EXPECT_EQ(UIHelper::CheckComp<Engine::Image>(go), image);
    EXPECT_EQ(go->GetComponents<Engine::Image>().size(), 1u);
    Engine::Component* byName = UIHelper::CheckComp(go, "Button");
    ASSERT_NE(byName, nullptr);
    // The lookup by name follows the same rule as the template form: an existing component is
    // returned and no second one is added.
    EXPECT_EQ(UIHelper::CheckComp(go, "Button"), byName);
    // An unknown type name and a null object both give null, so callers must check the result when
    // either is possible.
    EXPECT_EQ(UIHelper::CheckComp(go, "NoSuchType"), nullptr);
    EXPECT_EQ(UIHelper::CheckComp<Engine::Image>(nullptr), nullptr);
}

TEST_F(UIHelperTest, PanelsAndSceneObjectsArePlacedAndStretched) {
    auto* canvas = MakeCanvas();
    auto* panel = GameObject::CreateUI("Panel");
    // The small size and the scale of 3 are there to be overwritten. If either were kept, the
    // panel's world rectangle could not equal the canvas's.
    panel->rectTransform()->sizeDelta = {10, 10};
    panel->rectTransform()->SetLocalScale({3, 3, 3});
    UIHelper::SetUIPanelParent(canvas, panel);
    EXPECT_EQ(panel->transform()->parent(), canvas->transform());
    EXPECT_EQ(panel->rectTransform()->WorldRect(), canvas->rectTransform()->WorldRect());
    EXPECT_EQ(panel->transform()->localScale(), (Engine::Vector3{1, 1, 1}));

    auto* parent = GameObject::Create("Parent");
    parent->transform()->SetPosition({5, 5, 5});
    // The parent is turned by 30 degrees so that the child's rotation shows how it is treated.
    parent->transform()->SetLocalEulerAngles({0, 0, 30});
    auto* child = GameObject::Create("Child");
    child->transform()->SetPosition({1, 2, 3});
    child->transform()->SetLocalScale({2, 2, 2});
    UIHelper::SetParent(child, parent);
    EXPECT_EQ(child->transform()->parent(), parent->transform());
    EXPECT_EQ(child->transform()->localPosition(), (Engine::Vector3{0, 0, 0}));
    // Position and scale are reset in the parent's space, but rotation keeps its world value: the
    // child had none, so under a parent at 30 it needs a local -30. Code that wants the child
    // aligned with its parent must set the rotation itself.
    EXPECT_EQ(child->transform()->localEulerAngles(), (Engine::Vector3{0, 0, -30}));
    EXPECT_EQ(child->transform()->localScale(), (Engine::Vector3{1, 1, 1}));
    // A null parent does not detach the child; it stays where it was attached.
    UIHelper::SetParent(child, nullptr);  // only re-initialised
    EXPECT_EQ(child->transform()->parent(), parent->transform());
}

TEST_F(UIHelperTest, PlainObjectBecomesAPanelKeepingItsPlaceAndChildren) {
    auto* canvas = MakeCanvas();
    auto* holder = GameObject::Create("Holder");
    // Siblings on both sides make the place checkable: the panel has to keep index 1, whereas
    // appending the new transform at the end would give 2.
    GameObject::Create("Before", holder);
    auto* panel = GameObject::Create("Panel", holder);
    GameObject::Create("After", holder);
    panel->transform()->SetLocalPosition({4, 5, 6});
    auto* child = GameObject::Create("Child", panel);
    // Held across the replacement to show what happens to old references. Code that keeps a
    // transform pointer must fetch it again after EnsureRectTransform.
    Engine::Ref<Engine::Transform> oldTransform(panel->transform());

    // The engine's replacement alone keeps parent, sibling place, children and local position.
    Engine::RectTransform* rect = panel->EnsureRectTransform();
    ASSERT_NE(rect, nullptr);
    // The replacement takes the old transform's role completely: the general transform() accessor
    // now returns the rect transform too.
    EXPECT_EQ(panel->transform(), rect);
    EXPECT_EQ(rect->TypeName(), "RectTransform");
    EXPECT_FALSE(oldTransform) << "the replaced transform reads as destroyed";
    EXPECT_EQ(rect->parent(), holder->transform());
    EXPECT_EQ(rect->GetSiblingIndex(), 1);
    // The link is checked from both ends, from the new transform down to the child and from the
    // child up. A child still pointing to the replaced transform would be left with a destroyed
    // parent.
    ASSERT_EQ(rect->childCount(), 1);
    EXPECT_EQ(rect->GetChild(0), child->transform());
    EXPECT_EQ(child->transform()->parent(), rect);
    EXPECT_EQ(rect->localPosition(), (Engine::Vector3{4, 5, 6}));
    // A second call must not replace again, or every pointer obtained from the first call would
    // become stale.
    EXPECT_EQ(panel->EnsureRectTransform(), rect) << "an existing rect transform is kept";

    auto* plain = GameObject::Create("PlainPanel");
    // Here the helper receives an object without a rect transform. It has to add one before it can
    // stretch the panel over the canvas, and must do so without logging an error.
    UIHelper::SetUIPanelParent(canvas, plain);
    ASSERT_NE(plain->rectTransform(), nullptr);
    EXPECT_EQ(plain->transform()->parent(), canvas->transform());
    EXPECT_EQ(plain->rectTransform()->WorldRect(), canvas->rectTransform()->WorldRect());
    EXPECT_FALSE(Log().Contains("has no rect transform"));
}

TEST_F(UIHelperTest, ButtonsBackdropsAndActivation) {
    auto* canvas = MakeCanvas();
    auto* go = GameObject::CreateUI("Go", canvas);
    Engine::Button* button = UIHelper::AddButton(go);
    EXPECT_EQ(button->transition, Engine::Button::Transition::None);
    // Adding again returns the button already there, so repeated setup does not stack buttons on
    // one object.
    EXPECT_EQ(UIHelper::AddButton(go), button);

    // The second argument is the opacity of the black image. The object is also stretched over its
    // parent, and the image takes raycasts, so the backdrop catches pointer input across the whole
    // canvas.
    UIHelper::CheckBlackBg(go, 0.6f);
    auto* image = go->GetComponent<Engine::Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->color, (Color{0, 0, 0, 0.6f}));
    EXPECT_TRUE(image->raycastTarget);
    EXPECT_EQ(go->rectTransform()->WorldRect(), canvas->rectTransform()->WorldRect());

    UIHelper::SetActive(go->transform(), false);
    EXPECT_FALSE(go->activeSelf());
    // A null transform is accepted and ignored, so the call needs no check before it.
    UIHelper::SetActive(nullptr, true);  // nothing
}

TEST_F(UIHelperTest, StartupSkeletonIsCreatedOnceAndRemoved) {
    auto first = UIHelper::OperateStartupAndLoginSkeleton(false);
    // Started before the first call has been run to completion, so the skeleton may not exist yet.
    // The two overlapping calls must still leave a single object.
    auto second = UIHelper::OperateStartupAndLoginSkeleton(false);
    ASSERT_TRUE(Async::RunUntilComplete(first, 10, UITest::kDt));
    ASSERT_TRUE(Async::RunUntilComplete(second, 10, UITest::kDt));
    // Counts by name over all objects, because Find returns a single object and could not reveal a
    // duplicate.
    auto count = [] {
        int n = 0;
        for (auto* go : Engine::Detail::AllGameObjects())
            if (go->name() == "StartupLoginSkeleton") ++n;
        return n;
    };
    EXPECT_EQ(count(), 1);
    auto third = UIHelper::OperateStartupAndLoginSkeleton(false);
    // With the skeleton present the task is already complete on return, so a caller awaiting it
    // loses no frame.
    EXPECT_TRUE(third.IsCompleted());  // found: nothing to do
    EXPECT_EQ(count(), 1);
    auto* skeleton = GameObject::Find("StartupLoginSkeleton");
    ASSERT_NE(skeleton, nullptr);
    EXPECT_NE(skeleton->GetComponent<Engine::Canvas>(), nullptr);
    EXPECT_NE(skeleton->GetComponentInChildren<Engine::Text>(), nullptr);

    auto removal = UIHelper::OperateStartupAndLoginSkeleton(true);
    // The removal task is complete at once, but the object is looked up after one more step, which
    // gives the destruction a frame to take effect.
    EXPECT_TRUE(removal.IsCompleted());
    Step();
    EXPECT_EQ(GameObject::Find("StartupLoginSkeleton"), nullptr);
    EXPECT_FALSE(Log().Contains("no built-in template"));
}

TEST_F(UIHelperTest, ChangeLanguageInChildrenTextTranslatesMarkedActiveLabels) {
    auto* root = GameObject::CreateUI("Root");
    // Each label differs in one respect: marked, unmarked, marked but inactive, and marked but
    // nested below another label. The results below show which of these decide whether a text is
    // translated.
    auto* marked = Label(root, "Marked", "确定", true);
    auto* plain = Label(root, "Plain", "取消", false);
    auto* hidden = Label(root, "Hidden", "取消", true);
    hidden->gameObject()->SetActive(false);
    auto* nested = Label(marked->gameObject(), "Nested", "{0}天", true);

    UIHelper::ChangeLanguageInChildrenText(root);  // source language: nothing changes
    EXPECT_EQ(marked->text, "确定");

    // The language is chosen before the manager component is added, and the step after that lets
    // the manager start before any text is looked up.
    Core::LanguageManager::SetConfiguredLanguage(Core::LanguageType::English);
    GameObject::Create("Language")->AddComponent<Core::LanguageManager>();
    Step();
    UIHelper::ChangeLanguageInChildrenText(root);
    EXPECT_EQ(marked->text, "OK");
    EXPECT_EQ(plain->text, "取消");
    // Inactive labels are passed over, unlike in the colour helpers, which do reach inactive
    // objects. A label that is hidden during a language change keeps its source text until the
    // helper runs again with it active.
    EXPECT_EQ(hidden->text, "取消");
    // The placeholder survives translation, so the text can still be filled in afterwards.
    EXPECT_EQ(nested->text, "{0}d");  // formatted with no arguments
}

TEST_F(UIHelperTest, Colours) {
    // Channels are passed through unscaled: 255 stays 255 and is not turned into 1. Callers thus
    // have to pass values in the range they want in the colour.
    EXPECT_EQ(UIHelper::SetColor(255, 128, 0, 1), (Color{255, 128, 0, 1}));

    // The object itself has no graphic: the first descendant's graphic is the one skipped.
    auto* root = GameObject::CreateUI("Root");
    auto* a = GameObject::CreateUI("A", root)->AddComponent<Engine::Image>();
    auto* b = GameObject::CreateUI("B", root)->AddComponent<Engine::Image>();
    auto* c = GameObject::CreateUI("C", b->gameObject())->AddComponent<Engine::Text>();
    UIHelper::SetChildrenColor(root, Color::red());
    // What is skipped is the first graphic found, not the object passed in. As root has none, A
    // keeps its white, while B and the text nested in it turn red.
    EXPECT_EQ(a->color, Color::white());
    EXPECT_EQ(b->color, Color::red());
    EXPECT_EQ(c->color, Color::red());

    // This variant skips nothing, so A is coloured as well.
    UIHelper::SetChildrenWithParentColor(root, Color::blue());
    EXPECT_EQ(a->color, Color::blue());
    UIHelper::SetGray(root, true);
    EXPECT_EQ(c->color, (Color{0.5f, 0.5f, 0.5f, 1}));
    // Turning grey off sets white. It does not bring back the blue from before, so code that uses
    // other colours must set them again afterwards.
    UIHelper::SetGray(root, false);
    EXPECT_EQ(c->color, Color::white());

    // Each object's own graphic is skipped; the selected one gets the selection colour.
    std::vector<GameObject*> items;
    // Every item has an image of its own plus one icon child, which separates the skipped graphic
    // from the coloured one.
    std::vector<Engine::Image*> icons;
    for (int i = 0; i < 3; ++i) {
        auto* item = GameObject::CreateUI("Item", root);
        item->AddComponent<Engine::Image>();
        icons.push_back(GameObject::CreateUI("Icon", item)->AddComponent<Engine::Image>());
        items.push_back(item);
    }
    // Index 1 is the selected item, so its icon turns green and the icons of items 0 and 2 turn
    // black.
    UIHelper::SetSceneObjectChildrenColor(items, Color::black(), 1, Color::green());
    EXPECT_EQ(icons[0]->color, Color::black());
    EXPECT_EQ(icons[1]->color, Color::green());
    EXPECT_EQ(icons[2]->color, Color::black());
    // Even the selected item's own image keeps its default white.
    EXPECT_EQ(items[1]->GetComponent<Engine::Image>()->color, Color::white());
}

TEST_F(UIHelperTest, ColoursAndLayoutsReachInactiveDescendants) {
    auto* root = GameObject::CreateUI("Root");
    root->AddComponent<Engine::Image>();
    // Two kinds of hidden object: an icon that is active itself but sits under an inactive parent,
    // and one that is switched off directly. A search limited to active objects would miss both.
    auto* hiddenBranch = GameObject::CreateUI("Hidden", root);
    hiddenBranch->SetActive(false);
    auto* hidden = GameObject::CreateUI("Icon", hiddenBranch)->AddComponent<Engine::Image>();
    auto* disabledSelf = GameObject::CreateUI("Off", root);
    auto* offImage = disabledSelf->AddComponent<Engine::Image>();
    disabledSelf->SetActive(false);

    UIHelper::SetChildrenWithParentColor(root, Color::blue());
    EXPECT_EQ(hidden->color, Color::blue());
    EXPECT_EQ(offImage->color, Color::blue());
    // In contrast to the Colours test, the root has an image here, so the root's graphic is the
    // first one found and all descendants are coloured.
    UIHelper::SetChildrenColor(root, Color::red());  // the root's own image is skipped
    EXPECT_EQ(root->GetComponent<Engine::Image>()->color, Color::blue());
    EXPECT_EQ(hidden->color, Color::red());
    // The list has one item and index 0 selects it, so its descendants get green and the black is
    // not used.
    UIHelper::SetSceneObjectChildrenColor({root}, Color::black(), 0, Color::green());
    EXPECT_EQ(offImage->color, Color::green());
    UIHelper::SetGray(root, true);
    EXPECT_EQ(hidden->color, (Color{0.5f, 0.5f, 0.5f, 1}));

    // The layout group sits in the inactive branch, so it is placed only if the search for groups
    // includes hidden objects.
    auto* list = GameObject::CreateUI("List", hiddenBranch);
    list->AddComponent<Engine::VerticalLayoutGroup>()->spacing = 10;
    auto* first = GameObject::CreateUI("First", list)->rectTransform();
    auto* second = GameObject::CreateUI("Second", list)->rectTransform();
    first->sizeDelta = second->sizeDelta = {100, 40};
    UIHelper::SetLayoutGroup(root, false);
    // Positions run downwards from the top: 40 for the first element, 10 of spacing, then 20 to
    // the middle of the second, giving -70.
    EXPECT_FLOAT_EQ(second->anchoredPosition.y, -(40 + 10 + 20));
}

TEST_F(UIHelperTest, CanvasOrderLayoutFadeAndClipboard) {
    auto* plain = GameObject::CreateUI("Plain");
    // Without a canvas above it, an object reports order 0, the same value a canvas of order 0
    // would give.
    EXPECT_EQ(UIHelper::GetParentCanvasOrder(plain), 0);
    auto* canvas = MakeCanvas("Canvas", 7);
    // The canvas is two levels up, so the search has to go past the direct parent.
    auto* deep = GameObject::CreateUI("Deep", GameObject::CreateUI("Mid", canvas));
    EXPECT_EQ(UIHelper::GetParentCanvasOrder(deep), 7);

    auto* list = GameObject::CreateUI("List", canvas);
    list->AddComponent<Engine::VerticalLayoutGroup>()->spacing = 10;
    auto* first = GameObject::CreateUI("First", list)->rectTransform();
    auto* second = GameObject::CreateUI("Second", list)->rectTransform();
    first->sizeDelta = second->sizeDelta = {100, 40};
    UIHelper::SetLayoutGroup(canvas, false);
    EXPECT_FLOAT_EQ(second->anchoredPosition.y, -(40 + 10 + 20));
    EXPECT_FLOAT_EQ(first->anchoredPosition.x, 0);  // horizontal placement not recomputed yet
    UIHelper::SetLayoutGroup(canvas, true);
    // With true the horizontal axis is placed as well: the middle of an element 100 wide lies 50
    // from the left edge.
    EXPECT_FLOAT_EQ(first->anchoredPosition.x, 50);

    auto* image = GameObject::CreateUI("Fade", canvas)->AddComponent<Engine::Image>();
    // The second argument is the alpha to reach. The twelve steps that follow have to cover the
    // whole fade, as the end value is checked directly after them.
    auto tween = UIHelper::DOFade(image, 0.2f, 0.5f);
    ASSERT_NE(tween, nullptr);
    Step(12);
    EXPECT_FLOAT_EQ(image->color.a, 0.2f);

    // Mixes Chinese and ASCII characters to show that the text comes back from the clipboard
    // unchanged.
    UIHelper::CopyTempLate("邀请码 ABC123");
    EXPECT_EQ(UIHelper::GetCopyTempLate(), "邀请码 ABC123");
}

}  // namespace
