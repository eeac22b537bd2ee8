// Sections: ids (items, actions, evaluations); draw commands (groups, buttons, texts, sidebar,
// flex, inputs, cards, lists, collapses, tabs, forms, raw elements, contexts, badges, results);
// actions (toast, query, notify), evaluations and output; definitions (styles, scripts); the
// frame (begin, end, pending data); event listeners and their dispatch; nested contexts.
#include "devtool/imgui/UIContext.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "devtool/DevToolState.h"
#include "devtool/DevToolUISetttings.h"

namespace QOV::DevTool {

using Detail::GlobalState;

namespace {
// Moves two ends inward over blanks and keeps what lies between: " ab \n" has size 5, ends with b
// = 1 and e = 3, and gives substr(1, 2), which is "ab". For blank or empty input b meets e at the
// size, where substr is still valid and returns an empty string.
std::string Trim(const std::string& s) {
    auto isSpace = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}
}  // namespace

namespace {
// A parameter table with room for the few keys a command has, so that filling it does not
// reallocate.
Json Params() {
    Json p = Json::object();
    p.get_ref<Json::object_t&>().reserve(6);
    return p;
}
}  // namespace

UIContext::UIContext() : m_shared(std::make_shared<Shared>()) {}

// Stored in the shared state, so contexts attached to this one, before or after the call, send
// through the same function.
void UIContext::SetSourceUIMessageInstant(SendInstant send) {
    m_shared->sourceUIMessageInstant = std::move(send);
}

// Holds a value only while dispatchEvent runs a callback whose wrapper carries an xid.
std::optional<std::string> UIContext::ctx_xid() {
    return GlobalState().ctxXid;
}

// Ids come from a counter per command type, so a control keeps its id between frames only while
// the number of earlier controls of its type stays the same. Adding a button above another shifts
// the second one's id, and with it the listener an event reaches.
std::string UIContext::generateItemId(UIDrawCmdType type) {
    size_t t = size_t(type);
    int32_t n = 0;
    if (t < m_shared->idBuilder.size()) {
        // The first id of a type takes n = 0 and sets the flag; each later one increments first.
        // The flag outlives beginFrame, so two buttons get 0 and 1 in the first frame that has
        // them, then 1 and 2 in the frames after it.
        if (!m_shared->idSeen[t]) {
            m_shared->idSeen[t] = true;
            m_shared->idBuilder[t] = 0;
        } else {
            ++m_shared->idBuilder[t];
        }
        n = m_shared->idBuilder[t];
    }
    std::string id(EnumName(type));
    id += '-';
    id += std::to_string(n);
    return id;
}

// Counts up from 0 per action type and is not reset by beginFrame: the answer to a query may
// arrive several frames later and must still find its own listener.
std::string UIContext::generateActionId(UIActionType type) {
    size_t t = size_t(type);
    int32_t n = t < m_shared->actionIds.size() ? m_shared->actionIds[t]++ : 0;
    std::string id(EnumName(type));
    id += '-';
    id += std::to_string(n);
    return id;
}

// The counter sits in the global state and not in the shared one, so contexts with separate queues
// still draw from a single sequence.
int32_t UIContext::NextEvalId() {
    return ++GlobalState().evalId;
}

// The one place where command methods append to the current frame. ContextFlushFrameData is the
// other way in, and it copies finished commands.
UIDrawCmdBuilder UIContext::Push(UIDrawCmdType type, Json parameters, UIEventCallbackWrapPtr wrap) {
    UIFrameData* frame = m_shared->data.get();
    frame->draw_commands.push_back(UIDrawCmd{type, std::move(parameters)});
    // The builder gets the frame and an index, not a reference to the command, because a later
    // push_back may reallocate the list. It holds a plain frame pointer, so it must be used while
    // that frame is alive, normally within the same statement.
    return UIDrawCmdBuilder(frame, frame->draw_commands.size() - 1, std::move(wrap));
}

// Returns the registered wrapper itself, for the caller to fill in place, or null when there is no
// callback. Callers must therefore test the result before they set its kind and function.
UIEventCallbackWrapPtr UIContext::ListenerSlot(const std::string& id, const char* evt, bool hasCallback) {
    if (!hasCallback) {
        // No callback: the control ignores its events, so a listener an earlier frame left
        // under the same id and event must not answer for it.
        RemoveListener(id, evt);
        return nullptr;
    }
    // Indexing creates the entries for a new id or event. While dispatchEvent runs a callback it
    // holds a second reference, so a redraw from inside that callback gets a fresh wrapper and
    // does not overwrite the function being executed.
    UIEventCallbackWrapPtr& slot = m_shared->eventRegister[id][evt];
    // The slot replaces the earlier frame's listener; its object is reused when nobody else
    // holds it, so a steady page registers its controls without allocating.
    if (slot && slot.use_count() == 1)
        *slot = UIEventCallbackWrap();
    else
        slot = std::make_shared<UIEventCallbackWrap>();
    return slot;
}

UIDrawCmdBuilder UIContext::BeginGroup(const std::string& padding) {
    Json p = Params();
    p["padding"] = padding;
    return Push(UIDrawCmdType::BeginGroup, std::move(p));
}
UIDrawCmdBuilder UIContext::EndGroup() {
    return Push(UIDrawCmdType::EndGroup, Json::object());
}

UIDrawCmdBuilder UIContext::Button(const std::string& text, UIButtonTheme theme,
                                   std::function<void()> click) {
    std::string id = generateItemId(UIDrawCmdType::Button);
    // Taken before click is moved into the wrapper, since a moved-from function no longer tells
    // whether it held a target. The same flag is sent as a parameter, telling the page whether a
    // listener exists.
    bool has = bool(click);
    auto wrap = ListenerSlot(id, "click", has);
    // The kind and the matching function member are set together, because the wrapper is later
    // called with nothing but the event's data.
    if (wrap) wrap->kind = UIEventCallbackWrap::Kind::Void, wrap->onVoid = std::move(click);
    Json p = Params();
    p["text"] = text;
    p["click"] = has;
    p["id"] = id;
    Json classes = Json::array();
    classes.push_back("btn-" + std::string(EnumName(theme)));
    p["class"] = std::move(classes);
    return Push(UIDrawCmdType::Button, std::move(p), std::move(wrap));
}

UIDrawCmdBuilder UIContext::Button(const std::string& text, std::function<void()> click) {
    return Button(text, UIButtonTheme::primary, std::move(click));
}

UIDrawCmdBuilder UIContext::Text(const std::string& text, const std::string& tag) {
    Json p = Params();
    p["text"] = text;
    p["tag"] = tag;
    return Push(UIDrawCmdType::Text, std::move(p));
}

UIDrawCmdBuilder UIContext::Alert(const std::string& text, UIButtonTheme theme) {
    Json p = Params();
    p["text"] = text;
    p["theme"] = std::string(EnumName(theme));
    return Push(UIDrawCmdType::Alert, std::move(p));
}

// Uses the caller's id instead of a generated one, so the listener's key does not depend on what
// else is drawn. Two sidebars with the same id in one frame would share a slot, and the later
// callback would win.
UIDrawCmdBuilder UIContext::SidebarBegin(const std::string& id, const std::string& text,
                                         std::function<void(const std::string&)> click) {
    bool has = bool(click);
    auto wrap = ListenerSlot(id, "click", has);
    if (wrap) wrap->kind = UIEventCallbackWrap::Kind::Text, wrap->onText = std::move(click);
    Json p = Params();
    p["id"] = id;
    p["text"] = text;
    p["click"] = has;
    return Push(UIDrawCmdType::SidebarBegin, std::move(p), std::move(wrap));
}
UIDrawCmdBuilder UIContext::SidebarEnd() {
    return Push(UIDrawCmdType::SidebarEnd, Json::object());
}
// Registers no listener of its own: the one click callback given to SidebarBegin serves the items.
UIDrawCmdBuilder UIContext::SidebarItem(const std::string& key, const std::string& text) {
    Json p = Params();
    p["key"] = key;
    p["text"] = text;
    return Push(UIDrawCmdType::SidebarItem, std::move(p));
}

UIDrawCmdBuilder UIContext::FlexBegin() {
    return Push(UIDrawCmdType::FlexBegin, Json::object());
}
UIDrawCmdBuilder UIContext::FlexEnd() {
    return Push(UIDrawCmdType::FlexEnd, Json::object());
}
// An option that is not given leaves its key out altogether, so (nullopt, 1) sends only flex = 1.
UIDrawCmdBuilder UIContext::FlexItemBegin(std::optional<std::string> width, std::optional<int32_t> flex) {
    Json p = Params();
    if (width) p["width"] = *width;
    if (flex) p["flex"] = *flex;
    return Push(UIDrawCmdType::FlexItemBegin, std::move(p));
}
UIDrawCmdBuilder UIContext::FlexItemEnd() {
    return Push(UIDrawCmdType::FlexItemEnd, Json::object());
}

// The callback is registered under the event name "finish", and the "finish" parameter repeats
// whether there is one. The name must match the one the event comes back with, or dispatchEvent
// finds nothing.
UIDrawCmdBuilder UIContext::Input(const std::string& label, const std::string& text,
                                  std::function<void(const std::string&)> onfinish) {
    std::string id = generateItemId(UIDrawCmdType::Input);
    bool has = bool(onfinish);
    auto wrap = ListenerSlot(id, "finish", has);
    if (wrap) wrap->kind = UIEventCallbackWrap::Kind::Text, wrap->onText = std::move(onfinish);
    Json p = Params();
    p["label"] = label;
    p["text"] = text;
    p["id"] = id;
    p["finish"] = has;
    return Push(UIDrawCmdType::Input, std::move(p), std::move(wrap));
}

UIDrawCmdBuilder UIContext::Divider() {
    return Push(UIDrawCmdType::Divider, Json::object());
}
UIDrawCmdBuilder UIContext::CardBegin(const std::string& title) {
    Json p = Params();
    p["title"] = title;
    return Push(UIDrawCmdType::CardBegin, std::move(p));
}
UIDrawCmdBuilder UIContext::CardEnd() {
    return Push(UIDrawCmdType::CardEnd, Json::object());
}
UIDrawCmdBuilder UIContext::ListBegin(bool flush) {
    Json p = Params();
    p["flush"] = flush;
    return Push(UIDrawCmdType::ListBegin, std::move(p));
}
UIDrawCmdBuilder UIContext::ListItemNext() {
    return Push(UIDrawCmdType::ListItemNext, Json::object());
}
UIDrawCmdBuilder UIContext::ListEnd() {
    return Push(UIDrawCmdType::ListEnd, Json::object());
}
// Takes an id although it registers no listener, so the command can still be told apart from other
// collapses in the frame.
UIDrawCmdBuilder UIContext::CollapseBegin(const std::string& title) {
    Json p = Params();
    p["id"] = generateItemId(UIDrawCmdType::CollapseBegin);
    p["title"] = title;
    return Push(UIDrawCmdType::CollapseBegin, std::move(p));
}
UIDrawCmdBuilder UIContext::CollapseEnd() {
    return Push(UIDrawCmdType::CollapseEnd, Json::object());
}

// The callback takes a number, hence the Index kind, where the sidebar's click takes a text.
UIDrawCmdBuilder UIContext::TabBegin(std::function<void(int32_t)> click,
                                     const std::vector<std::string>& tabs) {
    std::string id = generateItemId(UIDrawCmdType::TabBegin);
    bool has = bool(click);
    auto wrap = ListenerSlot(id, "click", has);
    if (wrap) wrap->kind = UIEventCallbackWrap::Kind::Index, wrap->onIndex = std::move(click);
    Json p = Params();
    p["id"] = id;
    p["tabs"] = tabs;
    return Push(UIDrawCmdType::TabBegin, std::move(p), std::move(wrap));
}
UIDrawCmdBuilder UIContext::TabEnd() {
    return Push(UIDrawCmdType::TabEnd, Json::object());
}
UIDrawCmdBuilder UIContext::FormBegin() {
    return Push(UIDrawCmdType::FormBegin, Json::object());
}
UIDrawCmdBuilder UIContext::FormEnd() {
    return Push(UIDrawCmdType::FormEnd, Json::object());
}

// Registered as TextOrEmpty, unlike Input, which uses Text for the same event name; FormTextArea
// follows this one.
UIDrawCmdBuilder UIContext::FormInput(const std::string& label, const std::string& text, UIInputType type,
                                      std::function<void(const std::string&)> finish) {
    std::string id = generateItemId(UIDrawCmdType::FormInput);
    bool has = bool(finish);
    auto wrap = ListenerSlot(id, "finish", has);
    if (wrap) wrap->kind = UIEventCallbackWrap::Kind::TextOrEmpty, wrap->onText = std::move(finish);
    Json p = Params();
    p["id"] = id;
    p["label"] = label;
    p["text"] = text;
    p["type"] = std::string(EnumName(type));
    p["finish"] = has;
    return Push(UIDrawCmdType::FormInput, std::move(p), std::move(wrap));
}

UIDrawCmdBuilder UIContext::FormTextArea(const std::string& label, const std::string& text, int32_t rows,
                                         std::function<void(const std::string&)> finish) {
    std::string id = generateItemId(UIDrawCmdType::FormTextArea);
    bool has = bool(finish);
    auto wrap = ListenerSlot(id, "finish", has);
    if (wrap) wrap->kind = UIEventCallbackWrap::Kind::TextOrEmpty, wrap->onText = std::move(finish);
    Json p = Params();
    p["id"] = id;
    p["label"] = label;
    p["text"] = text;
    p["rows"] = rows;
    p["finish"] = has;
    return Push(UIDrawCmdType::FormTextArea, std::move(p), std::move(wrap));
}

// The key and the shown text may differ here. The enumeration overload in the header passes each
// name as both and parses the chosen name back, so that a name it can't parse never reaches its
// callback.
UIDrawCmdBuilder UIContext::FormSelect(const std::string& label,
                                       const std::vector<std::pair<std::string, std::string>>& items,
                                       std::function<void(const std::string&)> change) {
    std::string id = generateItemId(UIDrawCmdType::FormSelect);
    bool has = bool(change);
    auto wrap = ListenerSlot(id, "change", has);
    if (wrap) wrap->kind = UIEventCallbackWrap::Kind::Text, wrap->onText = std::move(change);
    Json table = Json::object();
    // A key given twice yields one entry carrying the later text.
    for (auto& [key, text] : items)
        table[key] = text;
    Json p = Params();
    p["id"] = id;
    p["items"] = std::move(table);
    p["label"] = label;
    p["change"] = has;
    return Push(UIDrawCmdType::FormSelect, std::move(p), std::move(wrap));
}

// An empty text sends no "text" key at all, so an element meant only to hold children carries just
// its tag.
UIDrawCmdBuilder UIContext::Element(const std::string& tag, const std::string& text) {
    Json p = Params();
    p["tag"] = tag;
    if (!text.empty()) p["text"] = text;
    return Push(UIDrawCmdType::Element, std::move(p));
}

UIDrawCmdBuilder UIContext::HTML(const std::string& html) {
    Json p = Params();
    p["html"] = Trim(html);
    return Push(UIDrawCmdType::HTML, std::move(p));
}

UIDrawCmdBuilder UIContext::BeginChildren() {
    return Push(UIDrawCmdType::BeginChildren, Json::object());
}
UIDrawCmdBuilder UIContext::EndChildren() {
    return Push(UIDrawCmdType::EndChildren, Json::object());
}

// The context type travels under the key "theme". The id passed to ContextEnd should be the same
// one, as nothing here pairs the two commands.
UIDrawCmdBuilder UIContext::ContextBegin(const std::string& ctxid, UIContextType type) {
    Json p = Params();
    p["id"] = ctxid;
    p["theme"] = std::string(EnumName(type));
    return Push(UIDrawCmdType::ContextBegin, std::move(p));
}
UIDrawCmdBuilder UIContext::ContextEnd(const std::string& ctxid) {
    Json p = Params();
    p["id"] = ctxid;
    return Push(UIDrawCmdType::ContextEnd, std::move(p));
}

// Anything but an object, such as null or an array, is replaced by an empty object, because the
// parameters are a table of named keys that the returned builder may extend.
UIDrawCmdBuilder UIContext::pushCmd(UIDrawCmdType type, Json parameters) {
    if (!parameters.is_object()) parameters = Json::object();
    return Push(type, std::move(parameters));
}

// Built from a plain span whose class list is set through the builder, so it is a command of its
// own. It returns nothing, so no further options can be chained.
void UIContext::Badge(const std::string& text, UIButtonTheme theme) {
    Element("span", text)
        .ParamUpdateOrAdd("class", Json::array({"badge", "badge-" + std::string(EnumName(theme))}));
}

// Gives the badge as markup instead of a command, for embedding in a text passed to HTML or
// UIVerifyResult. It needs no context and touches no frame.
std::string UIContext::BadgeStr(const std::string& text, UIButtonTheme theme) {
    return "<span class=\"badge badge-" + std::string(EnumName(theme)) + "\">" + text + "</span>";
}

// Picks an alert level and an icon from the status, then sends a single HTML command. Success, for
// example, gives the classes alert-success and fa-check-circle. The message is placed in the
// markup as it stands, so it may hold markup such as BadgeStr's.
UIDrawCmdBuilder UIContext::UIVerifyResult(const std::string& msg, UIVerifyStatus status) {
    std::string level, icon;
    switch (status) {
        case UIVerifyStatus::Success:
            level = "success", icon = "fa-check-circle";
            break;
        case UIVerifyStatus::Failed:
            level = "danger", icon = "fa-exclamation-circle";
            break;
        case UIVerifyStatus::Pending:
            level = "warning", icon = "fa-circle-o-notch fa-spin";
            break;
    }
    std::string html = "<div class=\"alert alert-" + level +
                       " text-white\" role=\"alert\"><span style=\"flex:1\">" + msg +
                       "</span><i class=\"fa " + icon + " fa-lg\"></i></div>";
    Json style = Json::object();
    style["padding"] = "4px";
    style["display"] = "flex";
    style["align-items"] = "center";
    style["margin"] = "3px";
    // The flex display set here is what lets the message's flex:1 push the icon to the right end.
    return HTML(html).style(std::move(style));
}

// Only builds the record; the caller adds its own fields and queues it. Each call uses up an id
// even if the action is then not queued.
UIActionData UIContext::MakeAction(UIActionType type, const std::string& title, const std::string& msg) {
    UIActionData a;
    a.id = generateActionId(type);
    a.action = type;
    a.data["title"] = title;
    a.data["msg"] = msg;
    return a;
}

void UIContext::ActionToast(const std::string& title, const std::string& msg) {
    m_shared->actions.push_back(MakeAction(UIActionType::Toast, title, msg));
}

// The listener is filed under the action's id and the event "result", which dispatchEvent treats
// as final: after the answer the entry is removed.
void UIContext::ActionQuery(const std::string& title, const std::string& msg,
                            std::function<void(bool)> result, const std::string& textConfirm,
                            const std::string& textCancel) {
    UIActionData a = MakeAction(UIActionType::Query, title, msg);
    a.data["text_confirm"] = textConfirm;
    a.data["text_cancel"] = textCancel;
    // Must be read before the callback is moved below. It is false without a callback, and then no
    // listener is registered either.
    a.data["result"] = bool(result);
    if (result) {
        auto wrap = ListenerSlot(a.id, "result", true);
        wrap->kind = UIEventCallbackWrap::Kind::Bool;
        wrap->onBool = std::move(result);
    }
    m_shared->actions.push_back(std::move(a));
}

// Works like ActionQuery but listens for "finish" with a callback that takes no argument.
void UIContext::ActionNotify(const std::string& title, const std::string& msg, std::function<void()> finish,
                             const std::string& textConfirm) {
    UIActionData a = MakeAction(UIActionType::Notify, title, msg);
    a.data["text_confirm"] = textConfirm;
    a.data["finish"] = bool(finish);
    if (finish) {
        auto wrap = ListenerSlot(a.id, "finish", true);
        wrap->kind = UIEventCallbackWrap::Kind::Void;
        wrap->onVoid = std::move(finish);
    }
    m_shared->actions.push_back(std::move(a));
}

// Queued with a false last field and no callback entry, so an answer carrying this id would make
// dispatchEvalRet return false.
void UIContext::Evaluate(const std::string& code, const std::string& type) {
    m_shared->evalData.push_back(UIEvalData{NextEvalId(), code, type, false});
}

// The callback is registered before the request is queued, so an answer can't arrive ahead of its
// entry. Without a callback the request is still queued with its last field true, and the answer
// is dropped.
void UIContext::EvaluateResult(const std::string& code, const std::string& type,
                               std::function<void(const Json&)> callback) {
    int32_t id = NextEvalId();
    if (callback) {
        std::lock_guard lock(m_shared->evalLock);
        m_shared->evalRegister[id] = std::move(callback);
    }
    m_shared->evalData.push_back(UIEvalData{id, code, type, true});
}

// Bypasses the queues and does not wait for the end of the frame. The sender runs inside this
// call, on the calling thread.
void UIContext::Output(const std::string& tag, const std::string& data) {
    if (!m_shared->sourceUIMessageInstant) return;
    UIMessage msg;
    msg.type = UIMessageType::log;
    msg.data = UILogData{tag, data};
    m_shared->sourceUIMessageInstant(msg);
}

void UIContext::DefineStyle(const std::string& key, const UIStyle& style) {
    pushDefine(UIDefineData{key, UIDefineType::style, style.data});
}

void UIContext::DefineScript(const std::string& key, const std::string& js) {
    pushDefine(UIDefineData{key, UIDefineType::script, js});
}

// Drawing code may define the same style on every frame; only a changed value enters the update
// list. The tables belong to this context and are not part of the shared state, so Attatch leaves
// them as they are.
void UIContext::pushDefine(UIDefineData data) {
    if (data.type == UIDefineType::style || data.type == UIDefineType::script) {
        auto& table = data.type == UIDefineType::style ? m_define_style : m_define_script;
        // Values are compared as dumped text. Defining k as A, A, B records A, ignores the second
        // A, then replaces the waiting A with B, leaving one entry.
        std::string text = JsonIO::Dump(data.value);
        auto it = table.find(data.key);
        if (it != table.end() && it->second == text) return;
        table[data.key] = std::move(text);
        // A newer definition of the same key supersedes one not yet taken.
        std::erase_if(m_define_update_list,
                      [&](const UIDefineData& d) { return d.type == data.type && d.key == data.key; });
    }
    m_define_update_list.push_back(std::move(data));
    // Drops the excess from the front, where the oldest are: with 257 entries, 257 - 256 = 1 is
    // erased.
    if (m_define_update_list.size() > MAX_DEFINE_UPDATES)
        m_define_update_list.erase(
            m_define_update_list.begin(),
            m_define_update_list.begin() + std::ptrdiff_t(m_define_update_list.size() - MAX_DEFINE_UPDATES));
}

// Call before drawing a frame. The frame object is replaced, not cleared, so whoever got the last
// one from endFrame can go on reading it. Listeners stay registered, which lets events for
// controls drawn earlier still arrive until a new drawing takes over their slots.
void UIContext::beginFrame() {
    // Pages draw about the same each frame: size the new list like the last one, and make it
    // before the last frame is let go (the allocator then reuses the freed pieces directly).
    auto next = std::make_shared<UIFrameData>();
    if (m_shared->data) next->draw_commands.reserve(m_shared->data->draw_commands.size());
    m_shared->data = std::move(next);
    // Types never drawn are skipped, as their counter is set on first use.
    for (size_t i = 0; i < m_shared->idBuilder.size(); ++i)
        if (m_shared->idSeen[i]) m_shared->idBuilder[i] = 0;
}

// Closes nothing: the caller shares the live frame, and commands pushed before the next beginFrame
// still land in it.
std::shared_ptr<UIFrameData> UIContext::endFrame() const {
    return m_shared->data;
}

// Hands the queue over by swapping it with an empty one, so an action is delivered once. No value
// means nothing was waiting; a returned list is never empty.
std::optional<std::vector<UIActionData>> UIContext::GetAllActionData() {
    if (m_shared->actions.empty()) return std::nullopt;
    std::vector<UIActionData> out;
    out.swap(m_shared->actions);
    return out;
}

// Drains like GetAllActionData. Callbacks of the drained requests stay registered until their
// answers come.
std::optional<std::vector<UIEvalData>> UIContext::GetAllEvalData() {
    if (m_shared->evalData.empty()) return std::nullopt;
    std::vector<UIEvalData> out;
    out.swap(m_shared->evalData);
    return out;
}

// Replaces the listener with the given wrapper object itself, where ListenerSlot makes or reuses
// one.
void UIContext::pushEventListener(const std::string& id, const std::string& evt,
                                  UIEventCallbackWrapPtr wrap) {
    if (!wrap || !wrap->HasCallback()) {
        RemoveListener(id, evt);  // replaced by nothing: the earlier listener goes too
        return;
    }
    m_shared->eventRegister[id][evt] = std::move(wrap);
}

void UIContext::RemoveListener(const std::string& id, const std::string& evt) {
    auto byId = m_shared->eventRegister.find(id);
    if (byId == m_shared->eventRegister.end()) return;
    byId->second.erase(evt);
    // Drops the id's entry with its last event, so ListenerCount doesn't count controls that have
    // no listener left.
    if (byId->second.empty()) m_shared->eventRegister.erase(byId);
}

// Returns false when the id or the event has no listener, which includes controls drawn without a
// callback. True means a callback was called, whatever it did. An exception from it passes on to
// the caller.
bool UIContext::dispatchEvent(const UIEventData& evt) {
    auto byId = m_shared->eventRegister.find(evt.id);
    if (byId == m_shared->eventRegister.end()) return false;
    auto byEvt = byId->second.find(evt.evt);
    if (byEvt == byId->second.end()) return false;
    UIEventCallbackWrapPtr wrap = byEvt->second;  // keep it alive even if the callback re-registers
    auto& state = GlobalState();
    state.ctxXid = wrap->xid;
    // Resets the xid from a destructor, so it is cleared even when the callback throws and can't
    // leak into the next dispatch.
    struct ClearXid {
        Detail::DevToolGlobalState& s;
        ~ClearXid() { s.ctxXid.reset(); }
    } clear{state};
    (*wrap)(evt.data);
    // A query is answered once and its generated id is not used again, so its entry would
    // otherwise stay for good. The local wrapper pointer keeps the object alive until the function
    // returns.
    if (evt.evt == "result") m_shared->eventRegister.erase(evt.id);
    return true;
}

// Finds the callback by evaluation id and runs it at most once. Returns false for a null record,
// an unknown id or a second answer to the same id, and true once the callback ran, even if it
// threw.
bool UIContext::dispatchEvalRet(const UIEvalRetData* ret) {
    if (!ret) return false;
    std::function<void(const Json&)> callback;
    {
        std::lock_guard lock(m_shared->evalLock);
        auto it = m_shared->evalRegister.find(ret->id);
        if (it == m_shared->evalRegister.end()) return false;
        // Moved out and erased under the lock, then called after the lock is released. The mutex
        // is not recursive, so a callback that requests another evaluation would deadlock if the
        // lock were still held.
        callback = std::move(it->second);
        m_shared->evalRegister.erase(it);
    }
    // Exceptions end here as log entries, so a failing callback does not unwind into the transport
    // thread's code.
    try {
        callback(ret->ret);
    } catch (const std::exception& e) {
        DevToolUISetttings::LogError(std::string("evaluation callback failed: ") + e.what());
    } catch (...) {
        DevToolUISetttings::LogError("evaluation callback failed");
    }
    return true;
}

// Takes the lock even to read the size, since the transport thread may be erasing an entry at that
// moment.
size_t UIContext::PendingEvalCallbacks() const {
    std::lock_guard lock(m_shared->evalLock);
    return m_shared->evalRegister.size();
}

// Queues another context's action under a prefixed id: context "c1" and id "a-3" give "c1_a-3".
// Only the record is added; listeners are not touched.
void UIContext::ContextFlushActionData(const std::string& ctxid, UIActionData data) {
    data.id = ctxid + CONTEXT_ID_SEP + data.id;
    m_shared->actions.push_back(std::move(data));
}

// Appends copies and leaves the source frame unchanged. The source must not be this context's
// current frame, because appending could reallocate the list the loop is reading.
void UIContext::ContextFlushFrameData(const std::string& ctxid, const UIFrameData& frame) {
    auto& out = m_shared->data->draw_commands;
    for (const UIDrawCmd& c : frame.draw_commands) {
        UIDrawCmd copy = c;
        // Commands with no id or an empty one are copied as they are. The prefix keeps ids apart
        // when both contexts have produced the same one, as each counts on its own.
        if (auto id = copy.getId(); id && !id->empty()) copy.setId(ctxid + CONTEXT_ID_SEP + *id);
        out.push_back(std::move(copy));
    }
}

// Takes over the other context's state as it is now; if that context attaches elsewhere later,
// this one stays with the old state. Its own earlier frame, queues and listeners are let go, so
// attach before drawing or queueing anything.
void UIContext::Attatch(UIContext& ctx) {
    if (&ctx == this) return;
    m_shared = ctx.m_shared;
}

}  // namespace QOV::DevTool
