#pragma once
// The half of the message path that talks to the browser (see UIRenderSocket). Messages it
// receives go to the OnRenderMsg handlers unless OnRenderMsgHook consumes them.

#include <functional>

#include "devtool/messages/UIMessage.h"
#include "devtool/transport/Multicast.h"

namespace QOV::DevTool {

class UIRenderBase {
public:
    virtual ~UIRenderBase() = default;

    Multicast<const UIMessage*> OnRenderMsg;
    std::function<bool(const UIMessage*)> OnRenderMsgHook;

    virtual void ProcessSourceMsg(const UIMessage* msg) = 0;
    virtual void OnBind() = 0;
    virtual void OnUnBind() = 0;
    virtual void Update() = 0;
    virtual void Destroy() = 0;

    void DispatchRenderMsg(const UIMessage* msg) {
        if (OnRenderMsgHook && OnRenderMsgHook(msg)) return;
        OnRenderMsg(msg);
    }
};

}  // namespace QOV::DevTool
