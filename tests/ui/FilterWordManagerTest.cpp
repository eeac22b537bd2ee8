/*
 * Checks how the word list is loaded and applied, first through the static Filter call and then
 * through a view with an input field, a button and a result text. Adding the component loads the
 * built-in list, while LoadWords supplies one directly; Filter then works without a reference to
 * any component.
 */
#include "ui/FilterWordManager.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "engine/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "ui/FilterView.h"

namespace {
using Core::FilterWordManager;

class FilterWordManagerTest : public UITest::UIFixture {};

TEST_F(FilterWordManagerTest, LoadsTheBuiltInListIncludingItsLastEntry) {
    Engine::GameObject::Create("Filter")->AddComponent<FilterWordManager>();
    bool contains = false;
    // One asterisk stands for each character, not for each UTF-8 byte: the two masked characters
    // take six bytes.
    EXPECT_EQ(FilterWordManager::Filter("你这个坏蛋！", contains), "你这个**！");
    EXPECT_TRUE(contains);
    // "赌博" is the last entry and is followed by a line break in the list.
    EXPECT_EQ(FilterWordManager::Filter("禁止赌博"), "禁止**");
    // Entries after a line break lose the break, not their first character.
    EXPECT_EQ(FilterWordManager::Filter("垃圾 shit"), "** ****");
    EXPECT_EQ(FilterWordManager::Filter("你好", contains), "你好");
    EXPECT_FALSE(contains);
}

TEST_F(FilterWordManagerTest, ListSplitsAtIdeographicCommasAndIgnoresEmptyPieces) {
    // Empty pieces and the spaces around an entry must not become part of a word. The two words
    // match back to back, giving four asterisks.
    FilterWordManager::LoadWords("、、甲乙、 丙丁 、、");
    EXPECT_EQ(FilterWordManager::Filter("甲乙丙丁戊"), "****戊");
}

// Without a list, creating the component still succeeds and Filter returns its text unchanged.
TEST_F(FilterWordManagerTest, MissingListIsAWarning) {
    Engine::Resources::SetRoot((DataDir() / "none").string());
    Engine::GameObject::Create("Filter")->AddComponent<FilterWordManager>();
    EXPECT_TRUE(Log().Contains("no built-in word list KeyWord"));
    EXPECT_EQ(FilterWordManager::Filter("坏蛋"), "坏蛋");
}

TEST_F(FilterWordManagerTest, FilterViewMasksTheInputOnClick) {
    auto* canvas = MakeCanvas();
    auto* input = Engine::GameObject::CreateUI("Input", canvas)->AddComponent<Engine::InputField>();
    auto* buttonGo = MakeImage(canvas, "Button", {0, 0, 200, 100});
    auto* button = buttonGo->AddComponent<Engine::Button>();
    auto* result = Engine::GameObject::CreateUI("Result", canvas)->AddComponent<Engine::Text>();
    auto* view = Engine::GameObject::Create("View")->AddComponent<Core::FilterView>();
    view->inputField = input;
    view->filterButton = button;
    view->resultText = result;
    Step();
    input->SetText("you idiot, 笨 蛋");
    Press({50, 50});
    Release({50, 50});
    // The space inside the second word is masked with it, giving three asterisks, while the comma
    // and space between the two matches stay.
    EXPECT_EQ(result->text, "you *****, ***");
    EXPECT_TRUE(Log().Contains("过滤结果：you *****, ***"));
}

}  // namespace
