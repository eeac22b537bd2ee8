#pragma once
// The message source next to a UI object.
//
// Per frame (main thread) Update() sends the actions and evaluation requests the UI raised,
// dispatches the events the browser sent, and rebuilds and sends the frame when events were
// dispatched, a refresh was forced (the browser sent "init") or the UI reports itself dirty.
// Messages from the render arrive on the server thread (ProcessRenderMsg): events are queued
// on an engine hand-off queue (engine/HandOffQueue.h) and taken once per frame by swapping the
// pair of queues; evaluation requests are handled on that thread, answered at once when they
// fail and later by the host otherwise.

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>

#include "devtool/LockedValue.h"
#include "devtool/imgui/DevToolUIBase.h"
#include "devtool/messages/APIResult.h"
#include "devtool/transport/UISourceBase.h"
#include "engine/HandOffQueue.h"

namespace QOV::DevTool {

class UISourceLocal : public UISourceBase {
public:
    // Installs the instant-send action on the UI object and runs its Init.
    explicit UISourceLocal(DevToolUIBase* uibase);
    ~UISourceLocal() override;

    ProcessEvalRefl OnRrocessEvalRefl() const override;
    void SetOnRrocessEvalRefl(ProcessEvalRefl processor) override;
    ProcessEvalAPIMessage OnProcessEvalAPIMessage() const override;
    void SetOnProcessEvalAPIMessage(ProcessEvalAPIMessage processor) override;
    // Sends an eval_ret {id = evaldata.id, ret = result}; any thread.
    void SendEvalResult(const UIEvalData& evaldata, const Json& result) override;
    void ProcessRenderMsg(const UIMessage* msg) override;
    void OnBind() override;
    void OnUnBind() override {}
    void Update() override;
    void Destroy() override;

    void EmitSourceMessageInstant(const UIMessage* msg);
    void SendAction(const UIActionData& data);
    void SendEval(const UIEvalData& data);
    void SendFrameData(std::shared_ptr<UIFrameData> data);
    // The queue of events received since the last call, or null when there are none.
    std::deque<UIEventData>* SafeGetUIEvent();
    void ProcessEvalMessage(const UIEvalData* data);
    // An error answer for a request that cannot be handled, or none (answered later or never).
    std::optional<APIResult> OnEvalDataImpl(const UIEvalData* data);
    void ProcessEvalRetMessage() {}

    int32_t PendingEventCount() const { return static_cast<int32_t>(eventQueue.Pending()); }
    bool ForceUpdatePending() const { return m_forceUpdate.load(); }

private:
    // Processors are set on the main thread and used on the server thread.
    LockedValue<ProcessEvalRefl> m_onProcessEvalRefl;
    LockedValue<ProcessEvalAPIMessage> m_onProcessEvalAPIMessage;

    // Events from the server thread; taken once per frame by swapping the pair of queues.
    Engine::HandOffQueue<UIEventData, std::deque<UIEventData>> eventQueue;
    std::deque<UIEventData> eventQueueBuffered;  // main thread
    DevToolUIBase* m_uiObject;
    std::atomic<bool> m_forceUpdate{false};
    bool m_inited = false;
};

}  // namespace QOV::DevTool
