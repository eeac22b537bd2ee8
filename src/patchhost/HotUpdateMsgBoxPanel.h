#pragma once
// HotUpdateMsgBoxPanel: the one modal message box available before the asset packages are
// ready, made from the built-in resource "HotUpdateMsgBoxPanel" (not from the packages).
//
//   auto* box = Core::HotUpdateMsgBoxPanel::Instance();        // created on first use, hidden
//   box->Show("未连接到服务器", onSure, onCancel);              // labels "确定" / "取消", localised
//   co_await Core::HotUpdateMsgBoxPanel::WaitClosed();          // ends in the first frame it is hidden or
//   gone if (box->IsOK()) ...
//
// A second Show while the box is up replaces its texts and actions; no showing hides either
// button. Sure: Close, IsOK = true, then the sure action. Cancel: IsOK = false, Close, then the
// cancel action. The enumerator form (MoveNext / Reset / Current) is what scripts await.
// A missing or broken template logs an error and Instance() gives null. Main thread only;
// the class-level box resets with the engine.
#include <functional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace Core {

class HotUpdateMsgBoxPanel : public Engine::Behaviour {
public:
    static constexpr const char* TEMPLATE_NAME = "HotUpdateMsgBoxPanel";

    Engine::Ref<Engine::Button> _btnSure;
    Engine::Ref<Engine::Button> _btnCancel;
    Engine::Ref<Engine::Text> _txtContent;
    Engine::Ref<Engine::Text> _txtSureBtnName;
    Engine::Ref<Engine::Text> _txtCancelBtnName;

    static HotUpdateMsgBoxPanel* Instance();

    void Show(const std::string& content, std::function<void()> sure, std::function<void()> cancel,
              const std::string& sureBtnName, const std::string& cancelBtnName);
    void Show(const std::string& content, std::function<void()> sure, std::function<void()> cancel);
    void Close();
    bool IsOK() const { return m_isOK; }

    // The enumerator: true while the box's object exists and is active; Reset clears IsOK;
    // the current item is always none.
    bool MoveNext() const;
    void Reset() { m_isOK = false; }
    std::nullptr_t Current() const { return nullptr; }

    // Awaitable: resumes in the first frame in which the box is hidden or gone (at once when
    // it already is). Holds nothing that needs destroying, so it is safe as a co_await temporary.
    struct CloseAwaiter {
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> awaiting) const;
        void await_resume() const noexcept {}
    };
    static CloseAwaiter WaitClosed() { return {}; }
    static bool IsShowing();

    void Awake() override;
    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;

private:
    void OnSure();
    void OnCancel();

    bool m_isOK = false;
    std::function<void()> _onSureCallback;
    std::function<void()> _onCancelCallback;
};

}  // namespace Core
