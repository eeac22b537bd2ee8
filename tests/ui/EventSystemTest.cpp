/*
 * Drives simulated pointer and text input through the event system and checks which objects are
 * notified, in what order and with what data. Press, MoveTo and Release from the fixture act on
 * images placed at known rectangles. A recording component, or listeners on the button, slider and
 * input field, collect what arrives. Where whole lists are compared, an extra or missing
 * notification fails just like a wrong order.
 */
#include "engine/ui/EventSystem.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace {
using Engine::PointerEventData;
using Engine::Vector2;

// Records every pointer notification it receives, with the event's positions.
class Recorder : public Engine::Behaviour,
                 public Engine::IPointerDownHandler,
                 public Engine::IPointerUpHandler,
                 public Engine::IPointerClickHandler,
                 public Engine::IBeginDragHandler,
                 public Engine::IDragHandler,
                 public Engine::IEndDragHandler,
                 public Engine::IDropHandler,
                 public Engine::IPointerEnterHandler,
                 public Engine::IPointerExitHandler {
public:
    // The event is kept by value: handlers get it by reference, so a stored reference could show
    // later changes instead of the state at this notification.
    struct Entry {
        std::string name;
        PointerEventData data;
    };
    std::vector<Entry> entries;
    // Lets a test compare the order alone; positions are then read from entries by index.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : entries)
            names.push_back(e.name);
        return names;
    }
    void OnPointerDown(PointerEventData& d) override { entries.push_back({"down", d}); }
    void OnPointerUp(PointerEventData& d) override { entries.push_back({"up", d}); }
    void OnPointerClick(PointerEventData& d) override { entries.push_back({"click", d}); }
    void OnBeginDrag(PointerEventData& d) override { entries.push_back({"begin", d}); }
    void OnDrag(PointerEventData& d) override { entries.push_back({"drag", d}); }
    void OnEndDrag(PointerEventData& d) override { entries.push_back({"end", d}); }
    void OnDrop(PointerEventData& d) override { entries.push_back({"drop", d}); }
    void OnPointerEnter(PointerEventData& d) override { entries.push_back({"enter", d}); }
    void OnPointerExit(PointerEventData& d) override { entries.push_back({"exit", d}); }
};

using Names = std::vector<std::string>;

class EventSystemTest : public UITest::UIFixture {};

TEST_F(EventSystemTest, RaycastFollowsDrawingOrder) {
    auto* canvas = MakeCanvas("Back", 0);
    // A spans 100 to 300 and B 150 to 350 on both axes, so (160, 160) lies in both and (120, 120)
    // only in A.
    auto* a = MakeImage(canvas, "A", {100, 100, 200, 200});
    auto* b = MakeImage(canvas, "B", {150, 150, 200, 200});  // later sibling: in front
    auto* hidden = MakeImage(canvas, "Hidden", {150, 150, 50, 50});
    // The image is in front of B at the probed point, so it would head the list if this flag were
    // not respected.
    hidden->GetComponent<Engine::Image>()->raycastTarget = false;
    auto* inactive = MakeImage(canvas, "Inactive", {150, 150, 50, 50});
    inactive->SetActive(false);

    auto names = [](const std::vector<Engine::RaycastResult>& hits) {
        Names n;
        for (const auto& h : hits)
            n.push_back(h.gameObject->name());
        return n;
    };
    EXPECT_EQ(names(Engine::EventSystem::RaycastAll({160, 160})), (Names{"B", "A"}));
    EXPECT_EQ(names(Engine::EventSystem::RaycastAll({120, 120})), (Names{"A"}));
    EXPECT_EQ(names(Engine::EventSystem::RaycastAll({10, 10})), Names{});

    // A nested canvas with its own, higher sorting order draws in front of later siblings.
    auto* nested = a->AddComponent<Engine::Canvas>();
    // Order 5 beats the 0 of the root canvas, which lifts A above its later sibling B.
    nested->overrideSorting = true;
    nested->sortingOrder = 5;
    EXPECT_EQ(names(Engine::EventSystem::RaycastAll({160, 160})), (Names{"A", "B"}));

    // A second root canvas with a higher order is in front of the first.
    auto* front = MakeCanvas("Front", 10);
    MakeImage(front, "C", {0, 0, 400, 400});
    EXPECT_EQ(names(Engine::EventSystem::RaycastAll({160, 160})).front(), "C");

    // Without a raycaster a canvas is not reachable.
    front->GetComponent<Engine::GraphicRaycaster>()->SetEnabled(false);
    EXPECT_EQ(names(Engine::EventSystem::RaycastAll({160, 160})), (Names{"A", "B"}));
    (void)b;
}

TEST_F(EventSystemTest, PressDragReleaseSequenceWithEventData) {
    auto* canvas = MakeCanvas();
    auto* target = MakeImage(canvas, "Target", {100, 100, 300, 300});
    auto* recorder = target->AddComponent<Recorder>();

    MoveTo({200, 200});
    EXPECT_EQ(recorder->Names(), (Names{"enter"}));
    Press({200, 200});
    MoveTo({205, 200});  // below the drag threshold
    MoveTo({230, 210});
    MoveTo({250, 220});
    Release({250, 220});
    // The 5 pixel move leaves no entry. The first move past the threshold gives both begin and
    // drag, and the release, still over the target, gives up, click, drop and end.
    EXPECT_EQ(recorder->Names(),
              (Names{"enter", "down", "begin", "drag", "drag", "up", "click", "drop", "end"}));
    const auto& firstDrag = recorder->entries[3].data;
    EXPECT_EQ(firstDrag.pressPosition, (Vector2{200, 200}));
    EXPECT_EQ(firstDrag.position, (Vector2{230, 210}));
    // Measured from the previous pointer position, not from the press: 230 - 205 and 210 - 200.
    EXPECT_EQ(firstDrag.delta, (Vector2{25, 10}));
    EXPECT_EQ(recorder->entries[4].data.delta, (Vector2{20, 10}));

    MoveTo({1000, 1000});
    EXPECT_EQ(recorder->Names().back(), "exit");
}

TEST_F(EventSystemTest, ClickNeedsReleaseOverThePressedObjectAndBubblesToParents) {
    auto* canvas = MakeCanvas();
    auto* panel = MakeImage(canvas, "Panel", {0, 0, 1000, 1000});
    auto* button = panel->AddComponent<Engine::Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    auto* child = MakeImage(panel, "Label", {100, 100, 100, 100});  // no handler: the click bubbles up
    (void)child;

    Press({150, 150});
    Release({150, 150});
    EXPECT_EQ(clicks, 1);
    Press({150, 150});
    // The panel ends at x = 1000, so press and release do not hit the same object and no click is
    // raised.
    Release({1500, 900});  // released outside
    EXPECT_EQ(clicks, 1);
    // The clicks below repeat the first one exactly, so only this flag can keep the count at 1.
    button->interactable = false;
    Press({150, 150});
    Release({150, 150});
    EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, SliderFollowsThePointer) {
    auto* canvas = MakeCanvas();
    auto* go = MakeImage(canvas, "Slider", {100, 100, 400, 20});
    auto* slider = go->AddComponent<Engine::Slider>();
    slider->maxValue = 10;
    std::vector<float> changes;
    slider->onValueChanged.AddListener([&](float v) { changes.push_back(v); });
    Press({200, 110});
    // The pointer is 100 pixels into a 400 pixel track, and 100 / 400 of the range 0 to 10 is 2.5.
    EXPECT_FLOAT_EQ(slider->value(), 2.5f);
    MoveTo({600, 110});  // past the end: clamped
    Release({600, 110});
    EXPECT_FLOAT_EQ(slider->value(), 10);
    // The release repeats the value the move had already set, and listeners hear of it only once.
    EXPECT_EQ(changes, (std::vector<float>{2.5f, 10}));
    slider->wholeNumbers = true;
    slider->SetValue(3.4f);
    EXPECT_FLOAT_EQ(slider->value(), 3);
}

}  // namespace

namespace {

TEST_F(EventSystemTest, InputFieldFocusLimitAndEvents) {
    auto* canvas = MakeCanvas();
    auto* go = MakeImage(canvas, "Input", {100, 100, 400, 60});
    auto* input = go->AddComponent<Engine::InputField>();
    auto* label = Engine::GameObject::CreateUI("Label", go)->AddComponent<Engine::Text>();
    input->textComponent = label;
    // Counts characters, not bytes: the two Chinese characters take six bytes in UTF-8 but leave
    // room for two more, so "abc" is cut to "ab".
    input->characterLimit = 4;
    std::vector<std::string> changes, ends;
    input->onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
    input->onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });

    input->AppendText("ignored");  // not focused yet
    EXPECT_EQ(input->text(), "");
    // Focus comes from a press and release inside the field's rectangle; text appended before that
    // is dropped.
    Press({200, 120});
    Release({200, 120});
    EXPECT_TRUE(input->isFocused());
    input->AppendText("名字");
    input->AppendText("abc");  // trimmed to four characters
    EXPECT_EQ(input->text(), "名字ab");
    EXPECT_EQ(label->text, "名字ab");
    input->DeactivateInputField();
    // The unfocused attempt raised no change. Each accepted append reports the whole text, not
    // just the added part.
    EXPECT_EQ(changes, (std::vector<std::string>{"名字", "名字ab"}));
    // Leaving the field reports the final text once.
    EXPECT_EQ(ends, (std::vector<std::string>{"名字ab"}));
}

}  // namespace
