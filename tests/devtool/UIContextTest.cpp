// The immediate-mode context: ids, listeners, actions, evaluation, composites and the sample UI.
#include <gtest/gtest.h>

#include "devtool/imgui/DevToolUISample.h"
#include "devtool/imgui/UIContext.h"
#include "support/EngineTest.h"

using namespace QOV::DevTool;

namespace {
// A context whose content a test can swap between frames by assigning draw. It never reports
// itself dirty, since these tests ask for each frame with RefreshFrame.
class TestUI : public DevToolUIBase {
public:
    std::function<void(TestUI&)> draw;
    void Init() override {}
    void OnGUI() override {
        if (draw) draw(*this);
    }
    bool IsUIDirty() override { return false; }
};

// Lists ids in drawing order and skips commands that have none, such as plain text.
std::vector<std::string> Ids(const UIFrameData& f) {
    std::vector<std::string> out;
    for (auto& c : f.draw_commands)
        if (auto id = c.getId()) out.push_back(*id);
    return out;
}

enum class Fruit { X, Y };
}  // namespace

namespace QOV::DevTool {
// FormSelect<Fruit> gets its item names and values from this specialization. It has to stand in
// the namespace of the primary template and before the first use with Fruit, which is why the
// unnamed namespace is closed above.
template <>
struct UIEnumTraits<Fruit> {
    static std::vector<std::pair<std::string, Fruit>> Items() { return {{"X", Fruit::X}, {"Y", Fruit::Y}}; }
};
}  // namespace QOV::DevTool

class DevToolContext : public QovTest::EngineTest {};

TEST_F(DevToolContext, ControlIdsRestartEachFrameAfterTheFirst) {
    TestUI ui;
    ui.draw = [](TestUI& u) {
        u.Button("a", [] {});
        u.Button("b", [] {});
        u.Input("l", "t", nullptr);
    };
    // Each control type counts for itself: two buttons take 0 and 1 while the input starts at 0.
    // In the second frame both types start at 1.
    EXPECT_EQ(Ids(*ui.RefreshFrame()), (std::vector<std::string>{"Button-0", "Button-1", "Input-0"}));
    EXPECT_EQ(Ids(*ui.RefreshFrame()), (std::vector<std::string>{"Button-1", "Button-2", "Input-1"}));
    ui.draw = [](TestUI& u) {
        u.Button("a", [] {});
        u.CollapseBegin("c");
    };
    // CollapseBegin is drawn for the first time in this third frame, so it gets 0, although Button
    // has long been starting at 1.
    EXPECT_EQ(Ids(*ui.RefreshFrame()), (std::vector<std::string>{"Button-1", "CollapseBegin-0"}));
}

// The parameters are compared as dumped text, so the order of the keys is part of what is checked,
// not just their values.
TEST_F(DevToolContext, CommandsCarryTheirParametersInOrder) {
    TestUI ui;
    ui.draw = [](TestUI& u) {
        u.Button("go", UIButtonTheme::danger, [] {});
        // A null callback is drawn with click false, which tells the browser that there is nothing
        // to report. The input types show the same through finish and the select through change.
        u.Button("no", nullptr);
        u.FormInput("L", "T", UIInputType::password, nullptr);
        u.FormSelect("S", {{"k1", "one"}, {"k0", "zero"}}, [](const std::string&) {});
        // An optional that is not set leaves its key out altogether instead of writing a null.
        u.FlexItemBegin(std::nullopt, 1);
        u.Element("b");
        u.Element("b", "bold");
        u.HTML("  <i>x</i>\n");
        u.ContextBegin("ctx", UIContextType::overlay);
        u.TabBegin(nullptr, {"a", "b"});
    };
    auto f = ui.RefreshFrame();
    std::vector<std::string> expected = {
        R"({"text":"go","click":true,"id":"Button-0","class":["btn-danger"]})",
        R"({"text":"no","click":false,"id":"Button-1","class":["btn-primary"]})",
        R"({"id":"FormInput-0","label":"L","text":"T","type":"password","finish":false})",
        R"({"id":"FormSelect-0","items":{"k1":"one","k0":"zero"},"label":"S","change":true})",
        R"({"flex":1})",
        R"({"tag":"b"})",
        R"({"tag":"b","text":"bold"})",
        R"({"html":"<i>x</i>"})",
        R"({"id":"ctx","theme":"overlay"})",
        R"({"id":"TabBegin-0","tabs":["a","b"]})",
    };
    // ASSERT, because the loop below indexes both lists with the same i.
    ASSERT_EQ(f->draw_commands.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(f->draw_commands[i].parameters.dump(), expected[i]) << i;
    EXPECT_EQ(f->draw_commands[0].cmd, UIDrawCmdType::Button);
    // The browser receives commands as these numbers, so adding or moving an enumerator in the
    // middle would change the meaning of the ones after it.
    EXPECT_EQ(int(UIDrawCmdType::Input), 13);
    EXPECT_EQ(int(UIDrawCmdType::FormSelect), 26);
    EXPECT_EQ(int(UIDrawCmdType::HTML), 35);
    EXPECT_EQ(int(UIDrawCmdType::ContextBegin), 45);
    EXPECT_EQ(int(UIDrawCmdType::TreeEnd), 48);
}

TEST_F(DevToolContext, EventsReachCallbacksOnlyWithValuesOfTheirKind) {
    TestUI ui;
    std::vector<std::string> got;
    ui.draw = [&](TestUI& u) {
        u.Button("b", [&] { got.push_back("click"); });
        u.Input("i", "", [&](const std::string& s) { got.push_back("input:" + s); });
        u.FormInput("f", "", UIInputType::text, [&](const std::string& s) { got.push_back("form:" + s); });
        u.TabBegin([&](int32_t i) { got.push_back("tab:" + std::to_string(i)); }, {"a", "b"});
        u.SidebarBegin("side", "S", [&](const std::string& k) { got.push_back("side:" + k); });
        u.FormSelect<Fruit>("fruit", [&](Fruit f) { got.push_back(f == Fruit::Y ? "fruit:Y" : "fruit:X"); });
    };
    ui.RefreshFrame();
    // handled says that a listener is registered for the id and event name, not that the callback
    // ran. A value of the wrong kind is therefore handled without effect. Null counts as empty
    // text for a form input, and a tab index may be a number or a numeric string such as 1, but
    // not x1.
    struct Case {
        UIEventData evt;
        bool handled;
        std::string effect;
    } cases[] = {
        {{"Button-0", "click", 5}, true, "click"},
        {{"Input-0", "finish", "hi"}, true, "input:hi"},
        {{"Input-0", "finish", 3}, true, ""},  // wrong kind: registered, callback not called
        {{"FormInput-0", "finish", Json()}, true, "form:"},
        {{"TabBegin-0", "click", 1}, true, "tab:1"},
        {{"TabBegin-0", "click", "1"}, true, "tab:1"},
        {{"TabBegin-0", "click", "x1"}, true, ""},
        {{"side", "click", "page2"}, true, "side:page2"},
        {{"FormSelect-0", "change", "Y"}, true, "fruit:Y"},
        {{"FormSelect-0", "change", "Z"}, true, ""},
        {{"Button-0", "finish", Json()}, false, ""},  // event name not registered
        {{"Nope-3", "click", Json()}, false, ""},     // unknown id
    };
    for (auto& c : cases) {
        // Cleared for each case, so that the first entry can only come from the event just
        // dispatched.
        got.clear();
        EXPECT_EQ(ui.dispatchEvent(c.evt), c.handled) << c.evt.id << " " << c.evt.evt;
        EXPECT_EQ(got.empty() ? std::string() : got[0], c.effect) << c.evt.id << " " << c.evt.evt;
    }
    // FormSelect<T> lists each name mapped to itself.
    auto f = ui.RefreshFrame();
    EXPECT_EQ(f->draw_commands.back().parameters["items"].dump(), R"({"X":"X","Y":"Y"})");
}

// Listeners are kept under id and event name across frames. Since ids repeat from frame to frame,
// replacing an entry is what keeps a click from reaching a control that is no longer drawn.
TEST_F(DevToolContext, ListenersAreReplacedByIdAndResultRemovesThem) {
    TestUI ui;
    int first = 0, second = 0, answers = 0;
    ui.draw = [&](TestUI& u) {
        u.Button("a", [&] { ++first; });  // Button-0
        u.Button("b", [&] { ++first; });  // Button-1
    };
    ui.RefreshFrame();
    // The first frame used Button-0 and Button-1. Counting now starts at 1, so this button takes
    // over the id that b had.
    ui.draw = [&](TestUI& u) { u.Button("a", [&] { ++second; }); };  // Button-1 again
    ui.RefreshFrame();
    // The newer frame's listener replaced the one registered under the same id and event.
    ui.dispatchEvent({"Button-1", "click", Json()});
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 0);
    // A control drawn without a callback replaces it by nothing: no stale callback runs.
    ui.draw = [&](TestUI& u) { u.Button("a", nullptr); };  // Button-1 once more
    ui.RefreshFrame();
    EXPECT_FALSE(ui.dispatchEvent({"Button-1", "click", Json()}));
    EXPECT_EQ(second, 1);
    int kept = 0;
    auto wrap = std::make_shared<UIEventCallbackWrap>();
    wrap->callback = [&](const Json&) { ++kept; };
    ui.pushEventListener("X-0", "click", wrap);
    // An empty wrap under the same id and event has the effect of a removal, and the dispatch then
    // reports the event as not handled.
    ui.pushEventListener("X-0", "click", std::make_shared<UIEventCallbackWrap>());
    EXPECT_FALSE(ui.dispatchEvent({"X-0", "click", Json()}));
    EXPECT_EQ(kept, 0);

    ui.ActionQuery("q", "m", [&](bool yes) { answers += yes ? 1 : 100; });
    auto actions = ui.GetAllActionData();
    ASSERT_TRUE(actions);
    EXPECT_EQ((*actions)[0].id, "Query-0");
    EXPECT_TRUE(ui.dispatchEvent({"Query-0", "result", true}));
    // A result event removes its listener once it has run, so a repeated answer is refused and
    // answers stays 1.
    EXPECT_FALSE(ui.dispatchEvent({"Query-0", "result", true}));
    EXPECT_EQ(answers, 1);
}

TEST_F(DevToolContext, ActionsAndEvaluationsQueueWithTheirIds) {
    TestUI ui;
    // An empty queue gives no value at all, not an empty list.
    EXPECT_FALSE(ui.GetAllActionData());
    EXPECT_FALSE(ui.GetAllEvalData());
    ui.ActionToast("t", "m");
    ui.ActionToast("t2", "m2");
    // No callback is passed, so the action is expected with result false and the browser does not
    // have to answer it.
    ui.ActionQuery("q", "m", nullptr, "yes", "no");
    int notified = 0;
    ui.ActionNotify("n", "m", [&] { ++notified; });
    auto actions = ui.GetAllActionData();
    ASSERT_TRUE(actions);
    ASSERT_EQ(actions->size(), 4u);
    EXPECT_EQ(Json((*actions)[0]).dump(), R"({"id":"Toast-0","action":0,"data":{"title":"t","msg":"m"}})");
    EXPECT_EQ((*actions)[1].id, "Toast-1");
    EXPECT_EQ((*actions)[2].data.dump(),
              R"({"title":"q","msg":"m","text_confirm":"yes","text_cancel":"no","result":false})");
    EXPECT_EQ((*actions)[3].data["finish"], true);
    // Reading the queue empties it, so each action is handed out once.
    EXPECT_FALSE(ui.GetAllActionData());
    ui.RefreshFrame();  // action ids never reset
    ui.ActionToast("t", "m");
    // Toasts have a counter of their own. Toast-0 and Toast-1 were used above, and the refresh in
    // between does not set it back.
    EXPECT_EQ(ui.GetAllActionData()->at(0).id, "Toast-2");
    EXPECT_TRUE(ui.dispatchEvent({"Notify-0", "finish", Json()}));
    EXPECT_EQ(notified, 1);

    // One process-wide evaluation counter, first id 1, shared by every context.
    TestUI other;
    Json answer;
    // The ids 1, 2 and 3 checked in this test rely on the shared counter being at its start when
    // the test begins.
    ui.Evaluate("a", "js");
    other.EvaluateResult("b", "js", [&](const Json& v) { answer = v; });
    auto evals = ui.GetAllEvalData();
    auto otherEvals = other.GetAllEvalData();
    ASSERT_TRUE(evals && otherEvals);
    EXPECT_EQ(Json(evals->at(0)).dump(), R"({"id":1,"code":"a","type":"js","ret":false})");
    EXPECT_EQ(Json(otherEvals->at(0)).dump(), R"({"id":2,"code":"b","type":"js","ret":true})");
    UIEvalRetData ret{2, 42};
    // The counter is shared but the callbacks are not: id 2 belongs to the other context, so this
    // one refuses the answer.
    EXPECT_FALSE(ui.dispatchEvalRet(&ret));
    EXPECT_TRUE(other.dispatchEvalRet(&ret));
    EXPECT_EQ(answer, 42);
    // The callback was forgotten after its first run, so the same answer finds no taker.
    EXPECT_FALSE(other.dispatchEvalRet(&ret));
    EXPECT_FALSE(other.dispatchEvalRet(nullptr));
    // A failing callback is logged and the id is still forgotten.
    other.EvaluateResult("c", "js", [](const Json&) { throw std::runtime_error("boom"); });
    UIEvalRetData ret3{3, 1};
    EXPECT_TRUE(other.dispatchEvalRet(&ret3));
    EXPECT_EQ(other.PendingEvalCallbacks(), 0u);
}

TEST_F(DevToolContext, BuilderOptionsAndComposites) {
    TestUI ui;
    ui.draw = [](TestUI& u) {
        // ParamUpdateOrAdd replaces the button's default class with b and c. classes then puts new
        // names in front and drops the repeated b, which leaves a, b, c.
        u.Button("a", [] {})
            .ParamUpdateOrAdd("class", Json::array({"b", "c"}))
            .classes({"a", std::nullopt, "b"});
        // A style key may come from the CSS enum or be given as text; border_left is written as
        // border-left.
        u.Button("x", [] {})
            .theme(UIButtonTheme::info)
            .style(UIStyle().attr(CSS::border_left, "1px").attr("color", "red"));
        // The xid is stored with the command name in lower case in front, so the expected value is
        // sidebarbegin.lumo.devt.
        u.SidebarBegin("devt_main", "t", [](const std::string&) {}).xid("lumo.devt");
        u.Badge("new", UIButtonTheme::info);
        u.UIVerifyResult("ok", UIVerifyStatus::Success);
        u.UIVerifyResult("wait", UIVerifyStatus::Pending);
        u.Button("e", [] {}).classes({"", "x", "", std::nullopt});
    };
    auto f = ui.RefreshFrame();
    // The indexes below follow the drawing order: 0 and 1 are the first two buttons, 2 the
    // sidebar, 3 the badge, 4 and 5 the two results and 6 the last button.
    auto& c = f->draw_commands;
    EXPECT_EQ(c[0].parameters["class"].dump(), R"(["a","b","c"])");
    // Only nulls and repeats are dropped; an empty name is a name.
    EXPECT_EQ(c[6].parameters["class"].dump(), R"(["","x","btn-primary"])");
    EXPECT_EQ(c[1].parameters["theme"], "info");
    EXPECT_EQ(c[1].parameters["style"].dump(), R"({"border-left":"1px","color":"red"})");
    EXPECT_EQ(c[2].parameters["xid"], "sidebarbegin.lumo.devt");
    EXPECT_EQ(c[3].parameters.dump(), R"({"tag":"span","text":"new","class":["badge","badge-info"]})");
    EXPECT_EQ(
        c[4].parameters.dump(),
        R"({"html":"<div class=\"alert alert-success text-white\" role=\"alert\"><span style=\"flex:1\">ok</span><i class=\"fa fa-check-circle fa-lg\"></i></div>",)"
        R"("style":{"padding":"4px","display":"flex","align-items":"center","margin":"3px"}})");
    EXPECT_NE(c[5].parameters["html"].get<std::string>().find("alert-warning"), std::string::npos);
    EXPECT_NE(c[5].parameters["html"].get<std::string>().find("fa-circle-o-notch fa-spin"),
              std::string::npos);
    EXPECT_EQ(UIContext::BadgeStr("n", UIButtonTheme::dark), R"(<span class="badge badge-dark">n</span>)");
    // The enum value and the text name the same property, and setting a property twice throws
    // instead of overwriting it.
    EXPECT_THROW(UIStyle().attr(CSS::color, "a").attr("color", "b"), std::invalid_argument);

    // The xid is kept on the callback and visible while it runs.
    std::optional<std::string> seen;
    ui.draw = [&](TestUI& u) { u.Button("x", [&] { seen = UIContext::ctx_xid(); }).xid("go"); };
    ui.RefreshFrame();
    // This is the context's second frame with buttons, so its only button is Button-1.
    ui.dispatchEvent({"Button-1", "click", Json()});
    EXPECT_EQ(seen, "go");
    // The value is set just for the duration of the callback and is empty again afterwards.
    EXPECT_FALSE(UIContext::ctx_xid());
}

TEST_F(DevToolContext, NestedContextsPrefixIdsAndDefinitionsAreBounded) {
    TestUI ui, inner;
    inner.draw = [](TestUI& u) {
        u.Button("a", [] {});
        u.Text("t");
    };
    auto innerFrame = inner.RefreshFrame();
    // Copies the commands of a finished frame into this one and puts the context's name before
    // each id, so that equal ids from two contexts stay apart. The text command has no id and is
    // not in the list.
    ui.draw = [&](TestUI& u) { u.ContextFlushFrameData("c1", *innerFrame); };
    auto f = ui.RefreshFrame();
    EXPECT_EQ(Ids(*f), std::vector<std::string>{"c1_Button-0"});
    ui.ContextFlushActionData("c1", UIActionData{"Toast-0", UIActionType::Toast, Json::object()});
    EXPECT_EQ(ui.GetAllActionData()->at(0).id, "c1_Toast-0");

    ui.DefineScript("s", "1");
    ui.DefineScript("s", "1");  // unchanged: nothing recorded
    EXPECT_EQ(ui.DefineUpdateList().size(), 1u);
    ui.DefineScript("s", "2");  // changed: supersedes the older entry
    ASSERT_EQ(ui.DefineUpdateList().size(), 1u);
    EXPECT_EQ(ui.DefineUpdateList()[0].value, "2");
    // One script and 1000 styles have different keys, so none replaces another and the limit has
    // to drop some. The newest entry must survive.
    for (int i = 0; i < 1000; ++i)
        ui.DefineStyle("k" + std::to_string(i), UIStyle().attr("width", i));
    EXPECT_EQ(ui.DefineUpdateList().size(), UIContext::MAX_DEFINE_UPDATES);
    EXPECT_EQ(ui.DefineUpdateList().back().key, "k999");
}

namespace {
// Covers what a page may do besides drawing: raise an action from Init and throw while drawing.
// SafeExec holds the exception back, and DrawException then shows it as an alert, so the frame is
// still completed.
class CountingPage : public DevToolUIPage {
public:
    int inits = 0;
    int clicks = 0;
    void Init() override {
        ++inits;
        ActionToast("hello", "from Init");
    }
    void OnGUI() override {
        Button("hit", [this] { ++clicks; });
        SafeExec([] { throw std::runtime_error("page failed"); });
        DrawException();
    }
};
// A context that is not a page, to be turned away at registration.
class NotAPage : public UIContext {};
}  // namespace

TEST_F(DevToolContext, SampleListsPagesAndDrawsTheSelectedOne) {
    DevToolUISample sample;
    std::vector<UIMessage> sent;
    // Catches messages that the sample sends straight away, without waiting for an update.
    sample.SetSourceUIMessageInstant([&](const UIMessage& m) { sent.push_back(m); });
    sample.RegisterPages({DevTooUI::Of<CountingPage>("Page One", "p1"),
                          DevTooUI::Of<CountingPage>("Dup", "p1"), DevTooUI::Of<NotAPage>("Bad", "bad"),
                          DevTooUI{"NoFactory", "nf", nullptr},
                          DevTooUI::Of<CountingPage>("Page Two", "p2")});
    // Of the five entries, the second p1, the type that is not a page and the one without a
    // factory are refused, which leaves p1 and p2.
    EXPECT_EQ(sample.PageCount(), 2u);

    auto f = sample.RefreshFrame();
    std::vector<UIDrawCmdType> layout;
    for (auto& c : f->draw_commands)
        layout.push_back(c.cmd);
    using T = UIDrawCmdType;
    // No page is selected yet, so the group in the second column is empty. The two sidebar items
    // are the two pages that were accepted.
    EXPECT_EQ(layout, (std::vector<T>{T::FlexBegin, T::FlexItemBegin, T::SidebarBegin, T::SidebarItem,
                                      T::SidebarItem, T::SidebarEnd, T::FlexItemEnd, T::FlexItemBegin,
                                      T::BeginGroup, T::EndGroup, T::FlexItemEnd, T::FlexEnd}));
    EXPECT_EQ(f->draw_commands[2].parameters.dump(),
              R"({"id":"devt_main","text":"QOVDevTool","click":true,"xid":"sidebarbegin.lumo.devt"})");
    EXPECT_EQ(f->draw_commands[3].parameters.dump(), R"({"key":"p1","text":"Page One"})");
    EXPECT_EQ(f->draw_commands[7].parameters.dump(), R"({"flex":1})");
    EXPECT_FALSE(sample.IsUIDirty());

    EXPECT_TRUE(sample.dispatchEvent({"devt_main", "click", "p1"}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ToJson(), R"({"data":{"tag":"sidebar","data":"p1"},"type":7,"ts":0})");
    auto* page = dynamic_cast<CountingPage*>(sample.SelectedPage());
    ASSERT_NE(page, nullptr);
    // Selecting a page runs its Init during the dispatch, before any new frame is drawn.
    EXPECT_EQ(page->inits, 1);
    auto raised = sample.GetAllActions();  // what Init raised lands in the sample's queue
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->at(0).data["msg"], "from Init");
    EXPECT_TRUE(sample.IsUIDirty());  // registered pages start dirty
    f = sample.RefreshFrame();
    EXPECT_FALSE(sample.IsUIDirty());
    // The page's commands land inside the group, in the sample's frame, with the sample's ids.
    ASSERT_GT(f->draw_commands.size(), 12u);
    // Index 8 is still BeginGroup, so the page's first command is at 9, where EndGroup stood in
    // the empty layout.
    EXPECT_EQ(f->draw_commands[9].cmd, UIDrawCmdType::Button);
    EXPECT_EQ(f->draw_commands[10].cmd, UIDrawCmdType::Alert);
    EXPECT_EQ(f->draw_commands[10].parameters["text"].get<std::string>().rfind("page failed\n", 0), 0u);
    // The button's id is read from the frame, so the check does not depend on how the counters
    // stand. The event is given to the sample, which reaches the page's callback.
    EXPECT_TRUE(sample.dispatchEvent({*f->draw_commands[9].getId(), "click", Json()}));
    EXPECT_EQ(page->clicks, 1);

    sample.dispatchEvent({"devt_main", "click", "p1"});
    EXPECT_EQ(page->inits, 1);  // Init runs once
    sample.dispatchEvent({"devt_main", "click", "missing"});
    // A key that no page has clears the selection instead of keeping the former page.
    EXPECT_EQ(sample.SelectedPage(), nullptr);
}
