// Injected input through Engine::Input and the event system: order of overlapping elements,
// masks, several fingers, the wheel, a button under a long press, and text editing.
#include <SDL.h>
#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "core/Observable.h"
#include "engine/input/SdlInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Mask.h"
#include "engine/ui/SortingLayer.h"
#include "engine/ui/Text.h"
#include "ui/UIClickListener.h"
#include "ui/UILongPressListener.h"

namespace {
using Engine::KeyCode;
using Engine::TouchPhase;
using Engine::Vector2;
using Names = std::vector<std::string>;

class InputRoutingTest : public UITest::UIFixture {
protected:
    // Names what lies under p in the order RaycastAll gives, which the tests below expect to be
    // front to back.
    static Names HitNames(Vector2 p) {
        Names names;
        for (const auto& hit : Engine::EventSystem::RaycastAll(p))
            names.push_back(hit.gameObject->name());
        return names;
    }
    // A button counting its clicks under name.
    Engine::Button* MakeButton(Engine::GameObject* parent, const std::string& name, Engine::Rect r) {
        auto* button = MakeImage(parent, name, r)->AddComponent<Engine::Button>();
        // The name is captured by value because the parameter may refer to a temporary that is
        // gone when the click comes.
        button->onClick.AddListener([this, name] { clicks.push_back(name); });
        return button;
    }
    // Takes two frames, one with the key down and one with it up, so its effect can be checked on
    // return. A modifier pressed beforehand stays down throughout.
    void Key(KeyCode key) {
        Engine::Input::SimulateKeyDown(key);
        Step();
        Engine::Input::SimulateKeyUp(key);
        Step();
    }
    Names clicks;
};

TEST_F(InputRoutingTest, OverlappingElementsTakeHitsBySortingLayerOrderAndHierarchy) {
    // Later layers lie in front. The layer is compared first, then the canvas's sorting order,
    // then the place in the hierarchy, so High wins in spite of its order of -5.
    Engine::SortingLayer::SetLayers({"Background", "Default", "Popup"});
    auto* low = MakeCanvas("Low", 50);  // higher order, but on an earlier layer
    low->GetComponent<Engine::Canvas>()->sortingLayerName = "Background";
    auto* mid = MakeCanvas("Mid", 0);
    auto* high = MakeCanvas("High", -5);
    high->GetComponent<Engine::Canvas>()->sortingLayerName = "Popup";
    MakeImage(low, "LowImage", {0, 0, 500, 500});
    MakeImage(mid, "MidFirst", {0, 0, 500, 500});
    MakeImage(mid, "MidSecond", {0, 0, 500, 500});
    MakeImage(high, "HighImage", {0, 0, 200, 200});

    // MidSecond precedes MidFirst because a later sibling lies over an earlier one. At (300, 300)
    // the 200-pixel HighImage is no longer under the point.
    EXPECT_EQ(HitNames({100, 100}), (Names{"HighImage", "MidSecond", "MidFirst", "LowImage"}));
    EXPECT_EQ(HitNames({300, 300}), (Names{"MidSecond", "MidFirst", "LowImage"}));
    EXPECT_EQ(Engine::SortingLayer::GetLayerValueFromName("Unknown"), 1) << "counts as Default";

    // The click goes to the frontmost button only.
    auto* front = MakeCanvas("Front", 1);
    // Both buttons share one rectangle to the right of the 500-pixel images, so only their
    // canvases' orders, 0 and 1, decide.
    MakeButton(mid, "Behind", {600, 0, 200, 200});
    MakeButton(front, "InFront", {600, 0, 200, 200});
    Press({700, 100});
    Release({700, 100});
    EXPECT_EQ(clicks, Names{"InFront"});
}

TEST_F(InputRoutingTest, AMaskClipsHitsToItsRectangle) {
    auto* canvas = MakeCanvas();
    auto* viewport = MakeImage(canvas, "Viewport", {100, 100, 200, 200});
    viewport->AddComponent<Engine::Mask>();
    MakeButton(viewport, "Row", {100, 250, 200, 100});  // half outside the viewport
    auto* inner = MakeImage(viewport, "Inner", {150, 150, 100, 100});
    inner->AddComponent<Engine::Mask>();
    MakeImage(inner, "Deep", {0, 0, 400, 400});  // clipped by both masks

    // Viewport spans 100 to 300 on both axes and Row starts at y 250, so Row is hit at y 280 and
    // no longer at 320. Inner ends at 250, which keeps Deep out of the hits at 280.
    EXPECT_EQ(HitNames({200, 280}), (Names{"Row", "Viewport"}));
    EXPECT_EQ(HitNames({200, 320}), Names{}) << "the part outside the mask takes no hit";
    EXPECT_EQ(HitNames({200, 200}), (Names{"Deep", "Inner", "Viewport"}));
    // Deep's own rectangle covers this point, but Inner starts at 150 and clips it.
    EXPECT_EQ(HitNames({120, 120}), Names{"Viewport"});
    // Clicks must follow the same clipping as the raycast.
    Press({200, 320});
    Release({200, 320});
    EXPECT_TRUE(clicks.empty());
    Press({200, 280});
    Release({200, 280});
    EXPECT_EQ(clicks, Names{"Row"});

    // Viewport is not hit here since y 320 lies outside its own rectangle, and Deep is still
    // clipped by Inner's mask.
    viewport->GetComponent<Engine::Mask>()->SetEnabled(false);
    EXPECT_EQ(HitNames({200, 320}), Names{"Row"}) << "a disabled mask clips nothing";
}

TEST_F(InputRoutingTest, FingersArePointersOfTheirOwn) {
    auto* canvas = MakeCanvas();
    MakeButton(canvas, "Left", {0, 0, 400, 400});
    MakeButton(canvas, "Right", {1000, 0, 400, 400});
    // Two fingers down in one frame, lifted in different frames; the mouse stays out of it.
    Engine::Input::SimulateTouch(1, TouchPhase::Began, {100, 100});
    Engine::Input::SimulateTouch(2, TouchPhase::Began, {1100, 100});
    Step();
    EXPECT_EQ(Engine::Input::touchCount(), 2);
    // Finger 1 is still down at this point, so Right must click from finger 2 alone.
    Engine::Input::SimulateTouch(2, TouchPhase::Ended, {1100, 100});
    Step();
    EXPECT_EQ(clicks, Names{"Right"});
    // x 600 lies between Left, which ends at 400, and Right, which starts at 1,000, so lifting the
    // finger there clicks neither.
    Engine::Input::SimulateTouch(1, TouchPhase::Moved, {600, 100});  // slides off its button
    Step();
    Engine::Input::SimulateTouch(1, TouchPhase::Ended, {600, 100});
    Step();
    EXPECT_EQ(clicks, Names{"Right"});
    Step();
    EXPECT_EQ(Engine::Input::touchCount(), 0);

    // A tap within one frame still clicks; a finger that moves without being down is ignored.
    Engine::Input::SimulateTouch(3, TouchPhase::Moved, {100, 100});
    // Both phases arrive before a single Step, so the press and the release must each be handled
    // in order; looking only at the finger's last state would lose the click.
    Engine::Input::SimulateTouch(1, TouchPhase::Began, {100, 100});
    Engine::Input::SimulateTouch(1, TouchPhase::Ended, {100, 100});
    Step();
    EXPECT_EQ(clicks, (Names{"Right", "Left"}));
    // A touch doesn't count as the left mouse button.
    EXPECT_FALSE(Engine::Input::GetMouseButton(0));
}

// Keeps each delta it is handed, so a test can check the number of calls as well as their values.
class Scrolled : public Engine::Behaviour, public Engine::IScrollHandler {
public:
    std::vector<Vector2> deltas;
    void OnScroll(Engine::PointerEventData& d) override { deltas.push_back(d.scrollDelta); }
};

TEST_F(InputRoutingTest, TheWheelScrollsWhatIsUnderTheMouse) {
    auto* canvas = MakeCanvas();
    auto* list = MakeImage(canvas, "List", {0, 0, 400, 400});
    auto* scrolled = list->AddComponent<Scrolled>();
    MakeImage(list, "Row", {0, 0, 400, 100});  // no handler: the scroll bubbles up
    Engine::Input::SimulatePointerMove({50, 50});
    Engine::Input::SimulateScroll({0, 1});
    // Two wheel steps in one frame add up, 1 + 2 = 3, and reach the handler as one call.
    Engine::Input::SimulateScroll({0, 2});
    Step();
    Step();  // the wheel of a frame lasts that frame
    Engine::Input::SimulatePointerMove({900, 900});
    // (900, 900) is outside the 400-pixel list, so this step must leave deltas alone.
    Engine::Input::SimulateScroll({0, -1});
    Step();
    EXPECT_EQ(scrolled->deltas, std::vector<Vector2>{Vector2(0, 3)});
}

TEST_F(InputRoutingTest, AButtonUnderALongPress) {
    Engine::GameObject::Create("Observable")->AddComponent<Common::Observable>();
    auto* canvas = MakeCanvas();
    auto* button = MakeButton(canvas, "Card", {0, 0, 200, 200});
    std::vector<bool> longPress;
    // Mode 1 with 0.5 s reports true once when the press has lasted that long, then false on
    // release. The button and both listeners sit on one object, and each of them sees the press.
    Core::UILongPressListener::Get(
        button->gameObject(), [&](bool v) { longPress.push_back(v); }, 0.5f, 1);
    int listenerClicks = 0;
    Core::UIClickListener::Get(button->gameObject(), [&](Engine::PointerEventData&) { ++listenerClicks; });
    Step(12);  // past the click listener's half-second debounce at start

    Press({100, 100});
    Step(20);  // held one second
    Release({100, 100});
    EXPECT_EQ(longPress, (std::vector<bool>{true, false}));
    EXPECT_EQ(listenerClicks, 0) << "the debounced click refuses a press held that long";
    EXPECT_EQ(clicks, Names{"Card"}) << "the button itself still clicks on release";

    Step(12);
    Press({100, 100});
    Release({100, 100});
    EXPECT_EQ(longPress.size(), 2u) << "a tap is no long press";
    // The tap is the first click the listener accepts; the long hold before it left the count at
    // 0.
    EXPECT_EQ(listenerClicks, 1);
}

TEST_F(InputRoutingTest, InputFieldTypingCaretSelectionAndComposition) {
    auto* canvas = MakeCanvas();
    auto* go = MakeImage(canvas, "Name", {100, 100, 400, 60});
    auto* field = go->AddComponent<Engine::InputField>();
    auto* label = Engine::GameObject::CreateUI("Label", go)->AddComponent<Engine::Text>();
    field->textComponent = label;
    // The limit counts characters, not UTF-8 bytes: "x123a张" below is six characters in eight
    // bytes and still fits.
    field->characterLimit = 6;
    std::vector<std::string> ends;
    field->onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });
    MakeButton(canvas, "Elsewhere", {800, 800, 100, 100});

    // Text that arrives while the field has no focus is dropped, not kept until it gains it.
    Engine::Input::SimulateText("typed before focus");
    Step();
    EXPECT_EQ(field->text(), "");
    Press({200, 120});
    Release({200, 120});
    ASSERT_TRUE(field->isFocused());

    // The cases run in order on one field, each starting from the text and caret the one before
    // left, so they can't be reordered. The member text is the committed content; shown is what
    // the label displays, which includes a running composition. Carets count characters.
    struct Case {
        const char* what;
        std::function<void()> input;
        std::string text;
        std::string shown;
        int caret;
    } cases[] = {
        {"typing", [] { Engine::Input::SimulateText("ab\tc"); }, "abc", "abc", 3},
        {"composition shows at the caret", [] { Engine::Input::SimulateComposition("zhang", 5); }, "abc",
         "abczhang", 3},
        {"the commit replaces it", [] { Engine::Input::SimulateText("张"); }, "abc张", "abc张", 4},
        {"left twice", [this] { Key(KeyCode::LeftArrow), Key(KeyCode::LeftArrow); }, "abc张", "abc张", 2},
        {"backspace", [this] { Key(KeyCode::Backspace); }, "ac张", "ac张", 1},
        {"delete", [this] { Key(KeyCode::Delete); }, "a张", "a张", 1},
        {"home then typing", [this] { Key(KeyCode::Home), Engine::Input::SimulateText("x"); }, "xa张", "xa张",
         1},
        {"the limit keeps what fits", [] { Engine::Input::SimulateText("12345"); }, "x123a张", "x123a张", 4},
    };
    // From "abc张" with the caret at 2, backspace takes the b, delete takes the c after the caret,
    // and Home with x gives "xa张". That leaves room for three characters, so "12345" adds only
    // "123" and the caret moves from 1 to 4.
    for (const auto& c : cases) {
        c.input();
        // Injected text and compositions take effect in this frame; Key has already stepped its
        // own.
        Step();
        EXPECT_EQ(field->text(), c.text) << c.what;
        EXPECT_EQ(label->text, c.shown) << c.what;
        EXPECT_EQ(field->caretPosition(), c.caret) << c.what;
    }

    // Shift+End selects to the end; typing replaces the selection.
    Engine::Input::SimulateKeyDown(KeyCode::LeftShift);
    // The caret is at 4, after "x123", so the last two characters are selected. Shift has to stay
    // down until Key returns, or End would only move the caret.
    Key(KeyCode::End);
    Engine::Input::SimulateKeyUp(KeyCode::LeftShift);
    EXPECT_EQ(field->selectedText(), "a张");
    Engine::Input::SimulateText("!");
    Step();
    EXPECT_EQ(field->text(), "x123!");
    // Ctrl+A then Backspace empties it.
    Engine::Input::SimulateKeyDown(KeyCode::LeftControl);
    Key(KeyCode::A);
    Engine::Input::SimulateKeyUp(KeyCode::LeftControl);
    Key(KeyCode::Backspace);
    EXPECT_EQ(field->text(), "");

    Engine::Input::SimulateText("ok");
    // The text and the Return key fall in the same frame, and the text must go in before the edit
    // ends for "ok" to be reported.
    Key(KeyCode::Return);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, Names{"ok"});

    // A press elsewhere ends a focused edit too.
    Press({200, 120});
    Release({200, 120});
    ASSERT_TRUE(field->isFocused());
    // Elsewhere covers 800 to 900 on both axes. The text hasn't changed since Return, yet the end
    // of this edit is reported as well.
    Press({850, 850});
    Release({850, 850});
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ends, (Names{"ok", "ok"}));
}

}  // namespace

namespace {

TEST_F(InputRoutingTest, WindowFocusRunsTheFrameworkPauseAndFocusHooks) {
    Engine::GameObject::Create("Observable")->AddComponent<Common::Observable>();
    Step();
    Names calls;
    const auto pause =
        Common::Observable::OnAppPause.Add([&](bool p) { calls.push_back(p ? "pause" : "resume"); });
    const auto focus =
        Common::Observable::OnAppFocus.Add([&](bool f) { calls.push_back(f ? "focus" : "blur"); });
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // The event goes straight to the handler and no frame is stepped before the check, so the
    // callbacks must run inside this call.
    Engine::SdlInput::HandleEvent(e);
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    Engine::SdlInput::HandleEvent(e);
    // Losing the focus reports blur and then pause; gaining it mirrors that, with resume before
    // focus.
    EXPECT_EQ(calls, (Names{"blur", "pause", "resume", "focus"}));
    // The callbacks hold a reference to the local calls, so they must be gone before the test
    // returns, or a later focus change would write to a dead vector. A failed EXPECT doesn't
    // return, so these lines are still reached.
    Common::Observable::OnAppPause.Remove(pause);
    Common::Observable::OnAppFocus.Remove(focus);
}

}  // namespace
