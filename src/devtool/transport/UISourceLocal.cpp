#include "devtool/transport/UISourceLocal.h"

#include "devtool/DevToolUISetttings.h"
#include "devtool/messages/FailureText.h"

namespace QOV::DevTool {

UISourceLocal::UISourceLocal(DevToolUIBase* uibase) : m_uiObject(uibase) {
    m_onProcessEvalRefl.Set([](const UIEvalRefl&, const UIEvalData&) { return false; });
    m_onProcessEvalAPIMessage.Set([](const UIEvalAPIMsg&, const UIEvalData&) { return false; });
    if (m_uiObject)
        m_uiObject->SetSourceUIMessageInstant(
            [this](const UIMessage& msg) { EmitSourceMessageInstant(&msg); });
    m_inited = true;
    if (m_uiObject) m_uiObject->Init();
}

UISourceLocal::~UISourceLocal() {
    if (m_uiObject) m_uiObject->SetSourceUIMessageInstant(nullptr);
}

ProcessEvalRefl UISourceLocal::OnRrocessEvalRefl() const {
    return m_onProcessEvalRefl.Get();
}
void UISourceLocal::SetOnRrocessEvalRefl(ProcessEvalRefl processor) {
    m_onProcessEvalRefl.Set(std::move(processor));
}
ProcessEvalAPIMessage UISourceLocal::OnProcessEvalAPIMessage() const {
    return m_onProcessEvalAPIMessage.Get();
}
void UISourceLocal::SetOnProcessEvalAPIMessage(ProcessEvalAPIMessage processor) {
    m_onProcessEvalAPIMessage.Set(std::move(processor));
}

void UISourceLocal::EmitSourceMessageInstant(const UIMessage* msg) {
    if (msg) DispatchSourceMsg(*msg);
}

void UISourceLocal::SendAction(const UIActionData& data) {
    UIMessage msg{data, UIMessageType::action, 0};
    DispatchSourceMsg(msg);
}

void UISourceLocal::SendEval(const UIEvalData& data) {
    UIMessage msg{data, UIMessageType::eval, 0};
    DispatchSourceMsg(msg);
}

void UISourceLocal::SendFrameData(std::shared_ptr<UIFrameData> data) {
    UIMessage msg{UIFrameDataPtr(std::move(data)), UIMessageType::frame, 0};
    DispatchSourceMsg(msg);
}

void UISourceLocal::SendEvalResult(const UIEvalData& evaldata, const Json& result) {
    UIMessage msg{UIEvalRetData{evaldata.id, result}, UIMessageType::eval_ret, 0};
    DispatchSourceMsg(msg);
}

void UISourceLocal::OnBind() {
    if (!m_uiObject) return;
    SendFrameData(m_uiObject->RefreshFrame());
}

std::deque<UIEventData>* UISourceLocal::SafeGetUIEvent() {
    if (!eventQueue.TakeAll(eventQueueBuffered)) return nullptr;
    return &eventQueueBuffered;
}

void UISourceLocal::Update() {
    if (!m_inited || !m_uiObject) return;
    if (auto actions = m_uiObject->GetAllActions())
        for (auto& a : *actions)
            SendAction(a);
    if (auto evals = m_uiObject->GetAllEvals())
        for (auto& e : *evals)
            SendEval(e);
    if (auto* events = SafeGetUIEvent()) {
        for (auto& e : *events)
            m_uiObject->DispatchEvent(e);
    } else if (!m_forceUpdate.load() && !m_uiObject->IsUIDirty()) {
        return;
    }
    auto frame = m_uiObject->RefreshFrame();
    m_uiObject->OnFrameEnd();
    m_forceUpdate = false;
    DevToolUISetttings::Log("send framedata");
    SendFrameData(std::move(frame));
}

void UISourceLocal::ProcessRenderMsg(const UIMessage* msg) {
    if (!msg) return;
    switch (msg->type) {
        case UIMessageType::init:
            DevToolUISetttings::Log("UISourceLocal receive init");
            m_forceUpdate = true;
            break;
        case UIMessageType::evt:
            if (auto* e = msg->As<UIEventData>()) eventQueue.Post(*e);
            break;
        case UIMessageType::eval:
            ProcessEvalMessage(msg->As<UIEvalData>());
            break;
        case UIMessageType::eval_ret:
            if (m_uiObject) m_uiObject->DispatchEvalRet(msg->As<UIEvalRetData>());
            break;
        default:
            break;
    }
}

void UISourceLocal::ProcessEvalMessage(const UIEvalData* data) {
    std::optional<APIResult> result = OnEvalDataImpl(data);
    if (result && data) SendEvalResult(*data, result->ToJsonValue());
}

std::optional<APIResult> UISourceLocal::OnEvalDataImpl(const UIEvalData* data) {
    const auto dev = APICommonError::DevError;
    try {
        if (!data) return APIResult::Error(dev, "UIEvalData is empty", 0);
        if (data->type == "refl") {
            UIEvalRefl refl = JsonIO::ParseLimited(data->code).get<UIEvalRefl>();
            if (refl.type.empty() || refl.method.empty())
                return APIResult::Error(dev, "reflect param invalid", 0);
            ProcessEvalRefl processor = OnRrocessEvalRefl();
            if (!processor || !processor(refl, *data))
                return APIResult::Error(dev, "no processor for refl", 0);
            return std::nullopt;
        }
        if (data->type == "apimsg") {
            std::optional<UIEvalAPIMsg> api;
            try {
                api = JsonIO::ParseLimited(data->code).get<UIEvalAPIMsg>();
            } catch (const std::exception&) {
                api.reset();
            }
            if (!api) return APIResult::Error(dev, "api message parse failed", 0);
            ProcessEvalAPIMessage processor = OnProcessEvalAPIMessage();
            if (!processor || !processor(*api, *data))
                return APIResult::Error(dev, "no processor for apimsg", 0);
            return std::nullopt;
        }
        return std::nullopt;
    } catch (...) {
        Failure f = DescribeFailure(std::current_exception());
        return APIResult::Error(dev, f.fullText + "/n" + f.stackTrace, -10);
    }
}

void UISourceLocal::Destroy() {
    eventQueue.Clear();
    eventQueueBuffered.clear();
    if (m_uiObject) m_uiObject->SetSourceUIMessageInstant(nullptr);
}

}  // namespace QOV::DevTool
