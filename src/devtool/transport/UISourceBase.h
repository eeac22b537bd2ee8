#pragma once
// The half of the message path that sits next to the UI object (see UISourceLocal).
// Messages it produces go to the OnSourceMsg handlers unless OnSourceMsgHook consumes them.

#include <functional>
#include <optional>

#include "devtool/messages/EvalProcessors.h"
#include "devtool/messages/UIMessage.h"
#include "devtool/transport/Multicast.h"

namespace QOV::DevTool {

class UISourceBase {
public:
    virtual ~UISourceBase() = default;

    Multicast<const UIMessage&> OnSourceMsg;
    // Returns true to consume a message before the handlers see it.
    std::function<bool(const UIMessage&)> OnSourceMsgHook;

    virtual ProcessEvalRefl OnRrocessEvalRefl() const = 0;
    virtual void SetOnRrocessEvalRefl(ProcessEvalRefl processor) = 0;
    virtual ProcessEvalAPIMessage OnProcessEvalAPIMessage() const = 0;
    virtual void SetOnProcessEvalAPIMessage(ProcessEvalAPIMessage processor) = 0;
    virtual void SendEvalResult(const UIEvalData& evaldata, const Json& result) = 0;
    virtual void ProcessRenderMsg(const UIMessage* msg) = 0;
    virtual void OnBind() = 0;
    virtual void OnUnBind() = 0;
    virtual void Update() = 0;
    virtual void Destroy() = 0;

    void DispatchSourceMsg(const UIMessage& msg) {
        if (OnSourceMsgHook && OnSourceMsgHook(msg)) return;
        OnSourceMsg(msg);
    }
};

}  // namespace QOV::DevTool
