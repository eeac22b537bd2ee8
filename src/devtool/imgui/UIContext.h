#pragma once
// Immediate-mode builder of developer-tool pages.
//
// Each time the UI is drawn, drawing code calls command methods (Button, Text, CardBegin ...);
// each appends one draw command to the frame being built and returns a UIDrawCmdBuilder for
// options. Callbacks are registered under generated control ids ("{type}-{n}", counters reset
// to 0 at every beginFrame, so ids are unique within one frame only); an event coming back with
// an id reaches its callback through dispatchEvent. The context also queues actions (toasts,
// queries, notifications) and evaluation requests for the transport.
//
// Threads: drawing, dispatchEvent and queueing run on the main thread. dispatchEvalRet runs on
// the transport thread; the table of evaluation callbacks is guarded by a lock.
// Attatch(parent) makes a context share the parent's frame, listeners, counters and queues.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "devtool/imgui/UIDrawCmdBuilder.h"
#include "devtool/imgui/UIStyle.h"
#include "devtool/messages/UIMessage.h"
#include "devtool/messages/UIRecords.h"

namespace QOV::DevTool {

class UIContext {
public:
    static constexpr char CONTEXT_ID_SEP = '_';
    // At most this many changed definitions are kept; a newer one of the same key replaces the
    // older, and past the bound the oldest are dropped.
    static constexpr size_t MAX_DEFINE_UPDATES = 256;

    using SendInstant = std::function<void(const UIMessage&)>;

    UIContext();
    virtual ~UIContext() = default;
    UIContext(const UIContext&) = delete;
    UIContext& operator=(const UIContext&) = delete;

    // Sends a message at once; installed by the source.
    void SetSourceUIMessageInstant(SendInstant send);

    // ---- Command methods -------------------------------------------------------------
    UIDrawCmdBuilder BeginGroup(const std::string& padding);
    UIDrawCmdBuilder EndGroup();
    UIDrawCmdBuilder Button(const std::string& text, UIButtonTheme theme, std::function<void()> click);
    UIDrawCmdBuilder Button(const std::string& text, std::function<void()> click);
    UIDrawCmdBuilder Text(const std::string& text, const std::string& tag = "p");
    // The theme is carried as the "theme" parameter so that the page can colour the alert.
    UIDrawCmdBuilder Alert(const std::string& text, UIButtonTheme theme = UIButtonTheme::info);
    UIDrawCmdBuilder SidebarBegin(const std::string& id, const std::string& text,
                                  std::function<void(const std::string&)> click);
    UIDrawCmdBuilder SidebarEnd();
    UIDrawCmdBuilder SidebarItem(const std::string& key, const std::string& text);
    UIDrawCmdBuilder FlexBegin();
    UIDrawCmdBuilder FlexEnd();
    UIDrawCmdBuilder FlexItemBegin(std::optional<std::string> width = {}, std::optional<int32_t> flex = {});
    UIDrawCmdBuilder FlexItemEnd();
    UIDrawCmdBuilder Input(const std::string& label, const std::string& text,
                           std::function<void(const std::string&)> onfinish);
    UIDrawCmdBuilder Divider();
    UIDrawCmdBuilder CardBegin(const std::string& title);
    UIDrawCmdBuilder CardEnd();
    UIDrawCmdBuilder ListBegin(bool flush = false);
    UIDrawCmdBuilder ListItemNext();
    UIDrawCmdBuilder ListEnd();
    UIDrawCmdBuilder CollapseBegin(const std::string& title);
    UIDrawCmdBuilder CollapseEnd();
    UIDrawCmdBuilder TabBegin(std::function<void(int32_t)> click, const std::vector<std::string>& tabs);
    UIDrawCmdBuilder TabEnd();
    UIDrawCmdBuilder FormBegin();
    UIDrawCmdBuilder FormEnd();
    UIDrawCmdBuilder FormInput(const std::string& label, const std::string& text, UIInputType type,
                               std::function<void(const std::string&)> finish);
    UIDrawCmdBuilder FormTextArea(const std::string& label, const std::string& text, int32_t rows,
                                  std::function<void(const std::string&)> finish);
    // items: key -> shown text, in the given order.
    UIDrawCmdBuilder FormSelect(const std::string& label,
                                const std::vector<std::pair<std::string, std::string>>& items,
                                std::function<void(const std::string&)> change);
    // Items are every name of the enumeration T (see UIEnumTraits); the chosen name is parsed back.
    template <typename T>
    UIDrawCmdBuilder FormSelect(const std::string& label, std::function<void(T)> change);
    UIDrawCmdBuilder Element(const std::string& tag, const std::string& text = "");
    UIDrawCmdBuilder HTML(const std::string& html);
    UIDrawCmdBuilder BeginChildren();
    UIDrawCmdBuilder EndChildren();
    UIDrawCmdBuilder ContextBegin(const std::string& ctxid, UIContextType type);
    UIDrawCmdBuilder ContextEnd(const std::string& ctxid);
    UIDrawCmdBuilder pushCmd(UIDrawCmdType type, Json parameters = Json::object());

    // ---- Composites -------------------------------------------------------------------
    void Badge(const std::string& text, UIButtonTheme theme);
    static std::string BadgeStr(const std::string& text, UIButtonTheme theme);
    UIDrawCmdBuilder UIVerifyResult(const std::string& msg, UIVerifyStatus status);

    // ---- Actions and evaluation ---------------------------------------------------------
    void ActionToast(const std::string& title, const std::string& msg);
    void ActionQuery(const std::string& title, const std::string& msg, std::function<void(bool)> result,
                     const std::string& textConfirm = "确定", const std::string& textCancel = "取消");
    void ActionNotify(const std::string& title, const std::string& msg, std::function<void()> finish,
                      const std::string& textConfirm = "确定");
    void Evaluate(const std::string& code, const std::string& type);
    // The callback runs on the transport thread when the browser answers.
    void EvaluateResult(const std::string& code, const std::string& type,
                        std::function<void(const Json&)> callback);
    // Sends a log message at once (nothing happens without an instant-send action).
    void Output(const std::string& tag, const std::string& data);
    void DefineStyle(const std::string& key, const UIStyle& style);
    void DefineScript(const std::string& key, const std::string& js);
    void Define(UIDefineType type, const std::string& key, const Json& value) {
        (void)type, (void)key, (void)value;
    }
    void OutputXID(const std::string& data) { (void)data; }

    // ---- Frame and dispatch -------------------------------------------------------------
    void beginFrame();
    std::shared_ptr<UIFrameData> endFrame() const;
    std::optional<std::vector<UIActionData>> GetAllActionData();
    std::optional<std::vector<UIEvalData>> GetAllEvalData();
    bool dispatchEvent(const UIEventData& evt);
    bool dispatchEvalRet(const UIEvalRetData* ret);
    // A wrapper without callback removes the listener registered under id and evt.
    void pushEventListener(const std::string& id, const std::string& evt, UIEventCallbackWrapPtr wrap);
    void pushDefine(UIDefineData data);
    void ContextFlushActionData(const std::string& ctxid, UIActionData data);
    void ContextFlushFrameData(const std::string& ctxid, const UIFrameData& frame);
    void Attatch(UIContext& ctx);

    // Test id of the callback being dispatched; none otherwise.
    static std::optional<std::string> ctx_xid();

    // Definitions that changed, oldest first.
    const std::vector<UIDefineData>& DefineUpdateList() const { return m_define_update_list; }
    // Number of controls with a registered listener (bounded by the controls of a frame).
    size_t ListenerCount() const { return m_shared->eventRegister.size(); }
    size_t PendingEvalCallbacks() const;

protected:
    std::string generateItemId(UIDrawCmdType type);
    std::string generateActionId(UIActionType type);
    // A new action of type with its id, title and message.
    UIActionData MakeAction(UIActionType type, const std::string& title, const std::string& msg);

private:
    // Everything an attached context shares with its parent.
    struct Shared {
        SendInstant sourceUIMessageInstant;
        std::shared_ptr<UIFrameData> data = std::make_shared<UIFrameData>();
        std::unordered_map<std::string, std::map<std::string, UIEventCallbackWrapPtr>> eventRegister;
        std::array<int32_t, UIDrawCmdTypeCount> idBuilder{};
        std::array<bool, UIDrawCmdTypeCount> idSeen{};
        std::array<int32_t, 3> actionIds{};
        std::mutex evalLock;  // guards evalRegister (main thread writes, transport thread reads)
        std::unordered_map<int32_t, std::function<void(const Json&)>> evalRegister;
        std::vector<UIActionData> actions;
        std::vector<UIEvalData> evalData;
    };

    UIDrawCmdBuilder Push(UIDrawCmdType type, Json parameters, UIEventCallbackWrapPtr wrap = {});
    UIEventCallbackWrapPtr ListenerSlot(const std::string& id, const char* evt, bool hasCallback);
    void RemoveListener(const std::string& id, const std::string& evt);
    int32_t NextEvalId();

    std::shared_ptr<Shared> m_shared;
    std::map<std::string, std::string> m_define_style;
    std::map<std::string, std::string> m_define_script;
    std::vector<UIDefineData> m_define_update_list;
};

template <typename T>
UIDrawCmdBuilder UIContext::FormSelect(const std::string& label, std::function<void(T)> change) {
    std::vector<std::pair<std::string, std::string>> items;
    for (auto& [name, value] : UIEnumTraits<T>::Items())
        items.emplace_back(name, name);
    std::function<void(const std::string&)> forward;
    if (change)
        forward = [change](const std::string& name) {
            if (auto v = ParseEnumName<T>(name)) change(*v);
        };
    return FormSelect(label, items, std::move(forward));
}

}  // namespace QOV::DevTool
