/*
 * Builds three sample pages for a browser tool and keeps a short store of recent log lines for one
 * of them. OnGUI describes the whole page from the current members; control callbacks change those
 * members, so the next drawing shows the result. IsDirty asks for a new drawing when the change
 * comes from a timer or a browser evaluation. RecentLog is filled by a log listener and read by
 * the framework page, with a mutex between them.
 */
#include "SamplePages.h"

#include <atomic>
#include <cstdio>

#include "core/Observable.h"
#include "engine/Log.h"
#include "engine/Time.h"

using namespace QOV::DevTool;

namespace DevToolSample {

std::mutex RecentLog::s_lock;
std::deque<std::string> RecentLog::s_lines;

// Until this has run, Lines() returns nothing. The listener changes the deque under the lock that
// Lines() takes too, and keeps the newest 12: a thirteenth line pushes out the oldest.
void RecentLog::Start() {
    Engine::LogEvents::AddThreadedListener(
        [](const std::string& condition, const std::string&, Engine::LogType) {
            std::lock_guard lock(s_lock);
            s_lines.push_back(condition);
            while (s_lines.size() > 12)
                s_lines.pop_front();
        });
}

// Copies under the lock, so the caller can walk the result while new lines come in.
std::vector<std::string> RecentLog::Lines() {
    std::lock_guard lock(s_lock);
    return {s_lines.begin(), s_lines.end()};
}

namespace {

// Every kind of control, each echoing what the browser sent.
class ControlsPage : public DevToolUIPage {
public:
    void Init() override {}
    // Begin and End calls nest like brackets, so a new control goes between the pair it belongs
    // to.
    void OnGUI() override {
        CardBegin("Buttons");
        Button("Click me", [this] { ++m_clicks; }).xid("click-me");
        Text("Clicked: " + std::to_string(m_clicks)).xid("clicks");
        // The callback captures theme by value because it runs after the loop variable is gone.
        for (auto theme :
             {UIButtonTheme::secondary, UIButtonTheme::success, UIButtonTheme::warning, UIButtonTheme::danger,
              UIButtonTheme::info, UIButtonTheme::light, UIButtonTheme::dark})
            Button(std::string(EnumName(theme)), theme,
                   [this, theme] { m_last = std::string(EnumName(theme)); });
        Button("styled", UIButtonTheme::none, [] {})
            .classes({"btn-outline-primary", "btn-lg"})
            .style(UIStyle().attr(CSS::margin, "6px"));
        Text("Last theme: " + m_last, "small");
        CardEnd();

        CardBegin("Text and markup");
        Text("A heading", "h5");
        Alert("An alert with its theme", UIButtonTheme::warning);
        Badge("badge", UIButtonTheme::info);
        Element("strong", "strong element");
        HTML("<p>Inline markup with " + BadgeStr("a badge", UIButtonTheme::success) + "</p>");
        UIVerifyResult("verified", UIVerifyStatus::Success);
        UIVerifyResult("failed", UIVerifyStatus::Failed);
        UIVerifyResult("pending", UIVerifyStatus::Pending);
        pushCmd(UIDrawCmdType::Icon, Json{{"icon", "star"}});
        pushCmd(UIDrawCmdType::Bandage, Json{{"text", "bandage"}, {"theme", "dark"}});
        Divider();
        pushCmd(UIDrawCmdType::JSX, Json{{"text", "<Widget value={1} />"}});
        CardEnd();

        CardBegin("Inputs");
        Input("Name", m_name, [this](const std::string& v) { m_name = v; }).xid("name");
        Text("Name: " + m_name).xid("name-echo");
        FormBegin();
        FormInput("Email", m_email, UIInputType::email, [this](const std::string& v) { m_email = v; });
        // Only the length is kept, and the field is drawn with an empty value, so the password
        // isn't sent back to the page.
        FormInput("Password", "", UIInputType::password,
                  [this](const std::string& v) { m_pwLength = v.size(); });
        FormTextArea("Notes", m_notes, 3, [this](const std::string& v) { m_notes = v; });
        FormSelect("Fruit", {{"apple", "Apple"}, {"pear", "Pear"}, {"plum", "Plum"}},
                   [this](const std::string& v) { m_fruit = v; });
        FormSelect<UIButtonTheme>("Theme", [this](UIButtonTheme t) { m_theme = std::string(EnumName(t)); });
        // Controls drawn with pushCmd take no callback here, so the id in the Json must match the
        // one given to Listen: "chk" for this one, "rng" and "vec" below.
        pushCmd(UIDrawCmdType::FormCheckbox,
                Json{{"id", "chk"}, {"label", "Check me"}, {"value", m_checked}});
        // A value that isn't a boolean counts as unchecked. The type is tested first because get
        // would throw on another type.
        Listen("chk", "change", [this](const Json& v) { m_checked = v.is_boolean() && v.get<bool>(); });
        pushCmd(UIDrawCmdType::FormRangeInput,
                Json{{"id", "rng"}, {"label", "Range"}, {"min", 0}, {"max", 10}, {"value", m_range}});
        Listen("rng", "change", [this](const Json& v) { m_range = v.is_number() ? v.get<int>() : m_range; });
        pushCmd(UIDrawCmdType::FormVec3, Json{{"id", "vec"}, {"label", "Vector3"}, {"value", m_vec}});
        // Waits for "finish", where the two above use "change". A value that is no array leaves
        // m_vec alone, so the control is drawn with an array again.
        Listen("vec", "finish", [this](const Json& v) { m_vec = v.is_array() ? v : m_vec; });
        FormEnd();
        Text("email=" + m_email + " notes=" + m_notes + " fruit=" + m_fruit + " theme=" + m_theme +
                 " checked=" + (m_checked ? "yes" : "no") + " range=" + std::to_string(m_range) +
                 " vec=" + m_vec.dump() + " password length=" + std::to_string(m_pwLength),
             "small");
        CardEnd();

        CardBegin("Layout");
        // The index counts from 0 and is stored, so only the chosen tab's text is drawn: index 0
        // shows "Content of tab 1".
        TabBegin([this](int32_t i) { m_tab = i; }, {"First", "Second", "Third"});
        Text("Content of tab " + std::to_string(m_tab + 1));
        TabEnd();
        CollapseBegin("A collapsible section");
        ListBegin(true);
        Text("first item");
        ListItemNext();
        Text("second item");
        ListEnd();
        CollapseEnd();
        FlexBegin();
        FlexItemBegin(std::string("30%"));
        Alert("30% wide", UIButtonTheme::light);
        FlexItemEnd();
        FlexItemBegin(std::nullopt, 1);
        Alert("the rest", UIButtonTheme::secondary);
        FlexItemEnd();
        FlexEnd();
        pushCmd(UIDrawCmdType::ButtonGroupBegin);
        Button("left", [] {});
        Button("right", [] {});
        pushCmd(UIDrawCmdType::ButtonGroupEnd);
        ContextBegin("masked", UIContextType::mask);
        Text("inside a masked context");
        ContextEnd("masked");
        CardEnd();
    }

private:
    // Wraps a plain function in the shared object handed to pushEventListener. It is called from
    // OnGUI, so the listeners are registered again with each drawing.
    void Listen(const std::string& id, const std::string& evt, std::function<void(const Json&)> fn) {
        auto wrap = std::make_shared<UIEventCallbackWrap>();
        wrap->callback = std::move(fn);
        pushEventListener(id, evt, wrap);
    }
    int m_clicks = 0;
    std::string m_last = "none", m_name, m_email, m_notes, m_fruit = "apple", m_theme = "none";
    size_t m_pwLength = 0;
    bool m_checked = false;
    int m_range = 5;
    Json m_vec = Json::array({0, 0, 0});
    int32_t m_tab = 0;
};

// Raises each action kind and a browser-side evaluation.
class ActionsPage : public DevToolUIPage {
public:
    void Init() override {}
    void OnGUI() override {
        CardBegin("Actions");
        Button("Toast", [this] { ActionToast("Hello", "a toast from the game"); }).xid("toast");
        Button("Query", [this] {
            ActionQuery(
                "Question", "Do you like it?", [this](bool yes) { m_answer = yes ? "yes" : "no"; }, "Yes",
                "No");
        }).xid("query");
        Button("Notify", [this] {
            ActionNotify(
                "Notice", "Read this", [this] { ++m_acks; }, "Got it");
        }).xid("notify");
        Button("Evaluate in browser", [this] {
            EvaluateResult("navigator.userAgent", "js", [this](const Json& v) {
                // Runs on the server thread: hand the result to the main thread.
                std::string text = v.is_string() ? v.get<std::string>() : v.dump();
                // text is captured by copy, since v is only a reference to the caller's value. A
                // string was taken as it is, because dump() would put quotes round it.
                Common::Observable::NextFrame([this, text] {
                    m_evalResult = text;
                    // The answer arrives after the click was handled, so the page has to be marked
                    // for another drawing.
                    IsDirty = true;
                });
            });
        }).xid("evaluate");
        Text("Answer: " + m_answer).xid("answer");
        Text("Acknowledged: " + std::to_string(m_acks)).xid("acks");
        Text("Browser says: " + m_evalResult, "small").xid("eval-result");
        CardEnd();
    }

private:
    std::string m_answer = "none", m_evalResult;
    int m_acks = 0;
};

// Live framework state, redrawn twice a second.
class FrameworkPage : public DevToolUIPage {
public:
    void Init() override {
        // Started from Init and not from OnGUI, where each drawing would add another loop.
        Common::Observable::DelayLoop(0.5f, [this] { IsDirty = true; });
    }
    void OnGUI() override {
        CardBegin("Frame");
        // snprintf cuts the text to this buffer. The frame time is multiplied by 1000 to get
        // milliseconds, so 0.016 shows as 16.0 ms.
        char line[128];
        std::snprintf(line, sizeof line, "frame %d, frame time %.1f ms, game time %.1f s",
                      Engine::Time::frameCount(), Engine::Time::unscaledDeltaTime() * 1000.0,
                      Engine::Time::time());
        Text(line).xid("frame");
        CardEnd();
        CardBegin("Observable");
        Text("live timers: " + std::to_string(Common::Observable::TimerCount())).xid("timers");
        Text("OnUpdate hooks: " + std::to_string(Common::Observable::OnUpdate.Count()) +
             ", OnLateUpdate: " + std::to_string(Common::Observable::OnLateUpdate.Count()) +
             ", OnAppQuit: " + std::to_string(Common::Observable::OnAppQuit.Count()));
        CardEnd();
        CardBegin("Recent log lines");
        ListBegin(true);
        // One copy serves the whole loop, so the count and the entries agree even if a log line
        // arrives meanwhile.
        auto lines = RecentLog::Lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            // The call separates items: three lines take two calls, and an empty log takes none.
            if (i) ListItemNext();
            Text(lines[i], "small");
        }
        ListEnd();
        CardEnd();
    }
};

}  // namespace

// The page classes are local to this file and are reached only through this list, so a new page
// needs an entry here.
std::vector<DevTooUI> Pages() {
    return {DevTooUI::Of<ControlsPage>("Controls", "controls"),
            DevTooUI::Of<ActionsPage>("Actions", "actions"),
            DevTooUI::Of<FrameworkPage>("Framework", "framework")};
}

}  // namespace DevToolSample
