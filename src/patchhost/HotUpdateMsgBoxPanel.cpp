/*
 * Keeps one message box for the whole class and lets callers show it, wait for it and read the
 * answer. Instance finds or builds the box, Awake wires its buttons and hides it, and Show fills
 * it and makes it visible. A click hides the box, records the answer and runs the stored action.
 * Waiting is tied to visibility and not to a click, so Close from any caller ends it too.
 */
#include "patchhost/HotUpdateMsgBoxPanel.h"

#include "async/Await.h"
#include "core/Logger.h"
#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/Resources.h"
#include "engine/SceneReader.h"
#include "engine/ServiceState.h"
#include "engine/ui/Canvas.h"
#include "ui/UIHelper.h"
#include "util/StringHelper.h"

namespace Core {

namespace {
// Instance builds a new box whenever this reference gives null, so a box lost with its scene is
// replaced on the next use.
struct BoxState {
    Engine::Ref<HotUpdateMsgBoxPanel> msgBoxPanel;  // _msgBoxPanel
};
Engine::ServiceState<BoxState> s_state;
}  // namespace

// The reference is stored only after the component has been found, so a failed attempt leaves
// nothing behind and the next call tries again. Callers must expect null.
HotUpdateMsgBoxPanel* HotUpdateMsgBoxPanel::Instance() {
    auto& state = s_state.Get();
    if (HotUpdateMsgBoxPanel* box = state.msgBoxPanel.Get()) {
        return box;
    }
    auto prefab = Engine::Resources::LoadPrefab(TEMPLATE_NAME);
    if (!prefab) {
        Logger::LogError(std::string("the built-in resource ") + TEMPLATE_NAME + " is missing");
        return nullptr;
    }
    Engine::GameObject* go = prefab->Instantiate();
    HotUpdateMsgBoxPanel* box = go ? go->GetComponent<HotUpdateMsgBoxPanel>() : nullptr;
    if (!box) {
        Logger::LogError(std::string("the built-in resource ") + TEMPLATE_NAME +
                         " has no HotUpdateMsgBoxPanel");
        if (go) {
            Engine::Object::Destroy(go);
        }
        return nullptr;
    }
    if (auto* canvas = Engine::Object::FindObjectOfType<Engine::Canvas>()) {
        UIHelper::SetUIPanelParent(canvas->gameObject(), go);
    } else {
        Logger::LogWarning("HotUpdateMsgBoxPanel: no canvas in the scene; the box stays at the scene root");
    }
    state.msgBoxPanel = Engine::Ref<HotUpdateMsgBoxPanel>(box);
    return box;
}

void HotUpdateMsgBoxPanel::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Link(fields, "_btnSure", _btnSure);
    reader.Link(fields, "_btnCancel", _btnCancel);
    reader.Link(fields, "_txtContent", _txtContent);
    reader.Link(fields, "_txtSureBtnName", _txtSureBtnName);
    reader.Link(fields, "_txtCancelBtnName", _txtCancelBtnName);
}

void HotUpdateMsgBoxPanel::Awake() {
    // The listeners hold a reference instead of this, so a click that arrives after the box is
    // gone does nothing.
    Engine::Ref<HotUpdateMsgBoxPanel> self(this);
    if (auto* sure = _btnSure.Get()) {
        sure->onClick.AddListener([self] {
            if (auto* box = self.Get()) {
                box->OnSure();
            }
        });
    }
    if (auto* cancel = _btnCancel.Get()) {
        cancel->onClick.AddListener([self] {
            if (auto* box = self.Get()) {
                box->OnCancel();
            }
        });
    }
    Close();
}

// Does not touch the recorded answer: IsOK keeps its last value until a button is clicked or Reset
// is called.
void HotUpdateMsgBoxPanel::Show(const std::string& content, std::function<void()> sure,
                                std::function<void()> cancel, const std::string& sureBtnName,
                                const std::string& cancelBtnName) {
    if (auto* text = _txtContent.Get()) {
        text->text = content;
    }
    if (auto* text = _txtSureBtnName.Get()) {
        text->text = sureBtnName;
    }
    if (auto* text = _txtCancelBtnName.Get()) {
        text->text = cancelBtnName;
    }
    _onSureCallback = std::move(sure);
    _onCancelCallback = std::move(cancel);
    gameObject()->SetActive(true);
}

void HotUpdateMsgBoxPanel::Show(const std::string& content, std::function<void()> sure,
                                std::function<void()> cancel) {
    Show(content, std::move(sure), std::move(cancel), StringHelper::ToLanguage("确定"),
         StringHelper::ToLanguage("取消"));
}

void HotUpdateMsgBoxPanel::Close() {
    gameObject()->SetActive(false);
}

bool HotUpdateMsgBoxPanel::MoveNext() const {
    return !IsDestroyed() && gameObject() && !gameObject()->IsDestroyed() &&
           gameObject()->activeInHierarchy();
}

bool HotUpdateMsgBoxPanel::IsShowing() {
    const HotUpdateMsgBoxPanel* box = s_state.Get().msgBoxPanel.Get();
    return box && box->MoveNext();
}

bool HotUpdateMsgBoxPanel::CloseAwaiter::await_ready() const noexcept {
    return !IsShowing();
}

void HotUpdateMsgBoxPanel::CloseAwaiter::await_suspend(std::coroutine_handle<> awaiting) const {
    // The condition looks the box up afresh at each test instead of holding a pointer to it. An
    // action that shows the box again during the same click keeps the waiter waiting.
    Async::Detail::Schedule(awaiting, {Async::Detail::WaitKind::Until, 0, 0, [] { return !IsShowing(); }});
}

// Hiding comes before the action, so a box the action shows again stays visible, and the action
// already reads the new answer.
void HotUpdateMsgBoxPanel::OnSure() {
    Close();
    m_isOK = true;
    if (_onSureCallback) {
        auto action = _onSureCallback;  // the action may show the box again
        action();
    }
}

void HotUpdateMsgBoxPanel::OnCancel() {
    m_isOK = false;
    Close();
    if (_onCancelCallback) {
        // Copied because a Show inside the action assigns _onCancelCallback, which would replace
        // the function while it is running.
        auto action = _onCancelCallback;
        action();
    }
}

}  // namespace Core
