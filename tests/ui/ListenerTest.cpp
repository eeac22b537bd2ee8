/*
 * Checks how pointer listeners turn gestures into callbacks: debounced clicks, drags, the choice
 * of a drag axis, delayed enter, long presses and callbacks set from Lua. The fixture builds one
 * image target, and the tests attach listeners to it. Most gestures inject input and step frames;
 * the listener then calls a recorder, which appends its name to m_calls and copies the event to
 * m_last for comparison. The record is shared within a test, so it is cleared between cases. The
 * script test instead hands a prepared event directly to the handlers.
 */
#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "core/Observable.h"
#include "script/Binding.h"
#include "script/EngineBindings.h"
#include "script/ScriptDomain.h"
#include "ui/ScriptBindings.h"
#include "ui/UIClickListener.h"
#include "ui/UIDragListener.h"
#include "ui/UIDragOrScrollListener.h"
#include "ui/UIEnterExitListener.h"
#include "ui/UILongPressListener.h"
#include "ui/UIUpDownListener.h"

namespace {
using Engine::PointerEventData;
using Engine::Vector2;
using Names = std::vector<std::string>;

// The frames are 0.05 s long; the pointer starts inside a 400x400 target at (100, 100).
class ListenerTest : public UITest::UIFixture {
protected:
    // The base SetUp sets the screen resolution and the logger, so it runs before the canvas and
    // the target are made.
    void SetUp() override {
        UIFixture::SetUp();
        Engine::GameObject::Create("Observable")->AddComponent<Common::Observable>();
        m_target = MakeImage(MakeCanvas(), "Target", {100, 100, 400, 400});
        Step();
    }
    // The event comes by reference, so m_last keeps a copy that can be read after the callback has
    // returned.
    Core::PointerCallback Record(const std::string& name) {
        return [this, name](PointerEventData& d) {
            m_calls.push_back(name);
            m_last = d;
        };
    }
    Engine::GameObject* m_target = nullptr;
    Names m_calls;
    PointerEventData m_last;
    const Vector2 kIn{300, 300};
};

TEST_F(ListenerTest, ClickIsDebounced) {
    auto* listener = Core::UIClickListener::Get(m_target, Record("click"));
    EXPECT_EQ(Core::UIClickListener::Get(m_target, Record("click")), listener);  // never a second one
    EXPECT_EQ(m_target->GetComponents<Core::UIClickListener>().size(), 1u);

    struct Case {
        const char* name;
        int holdFrames;  // frames between press and release
        int gapFrames;   // frames after the release
        int expectedClicks;
    } cases[] = {
        {"Quick", 1, 20, 1},
        {"HeldFiveFrames", 5, 20, 1},  // 0.25 s: still a click
        {"HeldTooLong", 6, 20, 0},     // 0.3 s
    };
    for (const auto& c : cases) {
        m_calls.clear();
        Press(kIn);
        // Press has already stepped one frame, so holdFrames - 1 more complete the hold. The 20
        // gap frames, 1 s, keep one case's click from blocking the next.
        Step(c.holdFrames - 1);
        Release(kIn);
        Step(c.gapFrames);
        EXPECT_EQ(static_cast<int>(m_calls.size()), c.expectedClicks) << c.name;
    }

    // Two clicks 0.4 s apart give one; 0.6 s apart give two.
    m_calls.clear();
    Press(kIn);
    Release(kIn);  // accepted
    // Six frames and one each in Press and Release make 8 x 0.05 = 0.4 s after the accepted click.
    Step(6);
    Press(kIn);
    Release(kIn);  // 0.4 s later: ignored
    EXPECT_EQ(m_calls.size(), 1u);
    // Four more frames make 12, which is 0.6 s after the accepted click but only 0.2 s after the
    // ignored one: an ignored click doesn't restart the wait.
    Step(2);
    Press(kIn);
    Release(kIn);  // 0.6 s after the accepted one
    EXPECT_EQ(m_calls.size(), 2u);
    EXPECT_EQ(m_last.position, kIn);
}

TEST_F(ListenerTest, DragListenerForwardsEveryPhase) {
    auto* drop = MakeImage(m_target->transform()->parent()->gameObject(), "Drop", {600, 100, 200, 200});
    Core::UIDragListener::Get(m_target, Record("start"), Record("drag"), Record("end"), nullptr);
    Core::UIDragListener::Get(drop, nullptr, nullptr, nullptr, Record("drop"));
    // Each step moves about 103 pixels, so the first one already begins the drag and is reported
    // as both start and drag. The drop reaches its target before the dragged object gets its end.
    Drag(kIn, {700, 200}, 4);
    EXPECT_EQ(m_calls, (Names{"start", "drag", "drag", "drag", "drag", "drop", "end"}));
    EXPECT_EQ(m_last.position, (Vector2{700, 200}));
    EXPECT_EQ(m_last.pressPosition, kIn);
}

TEST_F(ListenerTest, DragOrScrollDecidesTheAxis) {
    auto* listener = m_target->AddComponent<Core::UIDragOrScrollListener>();
    listener->onClick = Record("click");
    listener->onStartDragX = Record("startX");
    listener->onDragX = Record("dragX");
    listener->onEndDragX = Record("endX");
    listener->onStartDragY = Record("startY");
    listener->onDragY = Record("dragY");
    listener->onEndDragY = Record("endY");

    struct Case {
        const char* name;
        Vector2 to;
        int steps;
        Names expected;
    } cases[] = {
        // The drag begins after 10 pixels; the axis is decided 30 pixels past that point.
        {"RightAndDownIsHorizontal", {360, 240}, 6, {"startX", "dragX", "endX"}},
        {"Vertical", {300, 400}, 5, {"startY", "dragY", "dragY", "endY"}},
        {"ShortDragCallsNothingAndNoClick", {320, 300}, 2, {}},
        {"Tap", {300, 300}, 0, {"click"}},
    };
    // The vertical case moves 20 pixels a step and begins its drag at y 320. The third step, at
    // 360, is 40 past that and gives startY, and the last two give dragY. The diagonal case begins
    // at (310, 290), decides at its fifth step and has one left for dragX; equal distances count
    // as horizontal. Tap has 0 steps, so Drag only presses and releases.
    for (const auto& c : cases) {
        m_calls.clear();
        Drag(kIn, c.to, c.steps);
        EXPECT_EQ(m_calls, c.expected) << c.name;
        EXPECT_FALSE(listener->isDraging) << c.name;
        // An axis left over from one drag would decide the next one too early.
        EXPECT_EQ(listener->dragType(), Core::UIDragOrScrollListener::UNDECIDED) << c.name;
    }
}

TEST_F(ListenerTest, EnterWithDelayAndExit) {
    auto* listener = Core::UIEnterExitListener::Get(m_target, Record("enter"), Record("exit"), 1.0f);
    // The pointer has to be outside first, so that the next move is an entry.
    MoveTo({1500, 900});
    MoveTo(kIn);
    EXPECT_NE(listener->pendingTimerId(), 0);
    Step(10);             // 0.5 s
    MoveTo({1500, 900});  // left before the delay ran out
    // Exit is reported even though enter never was.
    EXPECT_EQ(m_calls, (Names{"exit"}));
    EXPECT_EQ(listener->pendingTimerId(), 0);
    EXPECT_EQ(Common::Observable::TimerCount(), 0u);
    // 1.5 s is longer than the whole delay, so a timer that had survived the exit would show up as
    // a late enter.
    Step(30);
    EXPECT_EQ(m_calls, (Names{"exit"}));

    m_calls.clear();
    MoveTo(kIn);
    Step(25);
    EXPECT_EQ(m_calls, (Names{"enter"}));
    EXPECT_EQ(m_last.position, kIn);  // the remembered enter event
    MoveTo({1500, 900});
    EXPECT_EQ(m_calls, (Names{"enter", "exit"}));

    m_calls.clear();
    // With a delay of 0, enter arrives in the very frame the pointer moves in.
    Core::UIEnterExitListener::Get(m_target, Record("enter"), Record("exit"), 0);
    MoveTo(kIn);
    EXPECT_EQ(m_calls, (Names{"enter"}));
}

TEST_F(ListenerTest, LongPressModes) {
    std::vector<bool> reports;
    auto record = [&](bool value) { reports.push_back(value); };

    struct Case {
        const char* name;
        int mode;
        int holdFrames;
        std::size_t trues;
        std::size_t falses;
    } cases[] = {
        {"ModeOneReportsOnce", 1, 60, 1, 1},   // held 3 s, time 1 s
        {"ModeZeroEveryFrame", 0, 60, 40, 1},  // every frame from 1 s after the press to the release
        {"ShortTap", 1, 5, 0, 0},
    };
    for (const auto& c : cases) {
        reports.clear();
        Core::UILongPressListener::Get(m_target, record, 1.0f, c.mode);
        Press(kIn);
        // Press counts as the first held frame. Of 60 frames, the first 20 make up the 1 s, which
        // leaves 40 reports of true in mode 0.
        Step(c.holdFrames - 1);
        Release(kIn);
        // These frames would reveal a report that still came after the release.
        Step(5);
        const auto trues = static_cast<std::size_t>(std::count(reports.begin(), reports.end(), true));
        EXPECT_EQ(trues, c.trues) << c.name;
        EXPECT_EQ(reports.size() - trues, c.falses) << c.name;
        // The short tap reports nothing, not even false, and back() on an empty vector is
        // undefined.
        if (!reports.empty()) {
            EXPECT_FALSE(reports.back()) << c.name;
        }
    }
}

TEST_F(ListenerTest, UpDown) {
    // Get takes the up callback before the down one.
    Core::UIUpDownListener::Get(m_target, Record("up"), Record("down"));
    Press(kIn);
    Release({1500, 900});  // released elsewhere: still reported to the pressed object
    EXPECT_EQ(m_calls, (Names{"down", "up"}));
}

TEST_F(ListenerTest, ScriptCallbacksGetThePointerEventAndTheCallbackFieldsAreScriptsToSet) {
    lua_State* L = Script::ScriptDomain::L();
    Script::ScriptDomain::RecordMainThread();
    Script::ValueTypes::Register(L);
    Script::EngineBindings::Register(L);
    // The bindings have to be in place before the chunk below looks up
    // Core.UIDragOrScrollListener.
    Core::RegisterUIScriptBindings(L);
    // PushObject leaves the object on the Lua stack, and lua_setglobal pops it into the global.
    Script::PushObject<Core::UIDragListener>(L, m_target->AddComponent<Core::UIDragListener>());
    lua_setglobal(L, "drag");
    Script::PushObject<Core::UIDragOrScrollListener>(L,
                                                     m_target->AddComponent<Core::UIDragOrScrollListener>());
    lua_setglobal(L, "scroll");
    // Runs a chunk and returns its one result as a string, or an empty one if the result is no
    // string or number. The text is copied before the pop, after which Lua may collect it. Globals
    // such as seen last from one run to the next.
    auto run = [&](const std::string& code) {
        Script::ScriptDomain::LoadText(L, code, "=listeners");
        Script::ScriptDomain::Call(L, 0, 1);
        std::string result = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return result;
    };
    run(R"(
        seen = {}
        drag.onDrop = function(e) seen[#seen + 1] = 'drop ' .. e.position.x .. ' ' .. e.button end
        assert(drag.onDrop ~= nil and drag.onDrag == nil)
        scroll.onClick = function(e) seen[#seen + 1] = 'click ' .. e.clickCount end
        assert(scroll.dragType == Core.UIDragOrScrollListener.UNDECIDED and not scroll.isDraging)
        return ''
    )");
    PointerEventData event;
    event.position = {7, 8};
    event.button = 1;
    event.clickCount = 2;
    m_target->GetComponent<Core::UIDragListener>()->OnDrop(event);
    m_target->GetComponent<Core::UIDragOrScrollListener>()->OnPointerClick(event);
    // The position is a float, so Lua writes 7 as 7.0, while the integer button stays 1.
    EXPECT_EQ(run("return table.concat(seen, ', ')"), "drop 7.0 1, click 2");
}

}  // namespace
