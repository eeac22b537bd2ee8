#pragma once
// The UI object that the message source drives: it builds frames, hands over queued actions and
// evaluation requests, and receives events and evaluation answers.

#include <memory>
#include <optional>
#include <vector>

#include "devtool/imgui/UIContext.h"

namespace QOV::DevTool {

class DevToolUIBase : public UIContext {
public:
    virtual void Init() = 0;
    virtual void OnGUI() = 0;
    virtual bool IsUIDirty() = 0;
    virtual std::optional<std::vector<UIActionData>> GetAllActions() { return GetAllActionData(); }
    virtual std::optional<std::vector<UIEvalData>> GetAllEvals() { return GetAllEvalData(); }
    virtual bool DispatchEvent(const UIEventData& evt) { return dispatchEvent(evt); }
    // Called on the transport thread.
    virtual bool DispatchEvalRet(const UIEvalRetData* ret) { return dispatchEvalRet(ret); }
    // beginFrame, OnGUI, and the frame built.
    virtual std::shared_ptr<UIFrameData> RefreshFrame();
    virtual void OnFrameEnd() {}
};

}  // namespace QOV::DevTool
