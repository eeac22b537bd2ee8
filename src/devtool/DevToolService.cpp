#include "devtool/DevToolService.h"

#include "devtool/DevToolUISetttings.h"
#include "devtool/transport/UISourceRenderBinding.h"

namespace QOV::DevTool {

// The explicit resets matter: left to the default order, the processor holders, declared after
// both halves, would be destroyed first while a callback could still read them.
DevToolService::~DevToolService() {
    // The render goes first: its server thread may still be calling into the source.
    m_render.reset();
    m_source.reset();
}

std::unique_ptr<DevToolService> DevToolService::Create(DevToolUIBase* uibase, int port,
                                                       std::optional<std::string> ipaddr) {
    auto service = std::make_unique<DevToolService>();
    service->start(uibase, port, std::move(ipaddr));
    DevToolUISetttings::Log(std::string("logverbose:") +
                            (DevToolUISetttings::logVerbose() ? "True" : "False"));
    return service;
}

void DevToolService::start(DevToolUIBase* uibase, int port, std::optional<std::string> ipaddr) {
    if (m_inited) return;
    // A service started again after Destroy gets fresh halves.
    m_render.reset();
    // This assignment destroys any earlier source, so the earlier render has to be gone by now.
    m_source = std::make_unique<UISourceLocal>(uibase);
    // The callbacks capture this, which stays valid because the service can be neither copied nor
    // moved.
    m_source->SetOnProcessEvalAPIMessage([this](const UIEvalAPIMsg& msg, const UIEvalData& data) {
        return Diapatch_OnProcessEvalAPIMessage(msg, data);
    });
    m_source->SetOnRrocessEvalRefl([this](const UIEvalRefl& refl, const UIEvalData& data) {
        return Diapatch_OnProcessEvalRefl(refl, data);
    });
    m_render = std::make_unique<UIRenderSocket>(port, std::move(ipaddr));
    UISourceRenderBinding::Bind(m_source.get(), m_render.get());
    m_inited = true;
}

void DevToolService::Update() {
    if (!m_inited) return;  // destroyed: the server stays stopped until a new start
    if (m_source) m_source->Update();
    if (m_render) m_render->Update();
}

// Unbinds the halves before stopping them, but keeps both objects. source() and render() therefore
// stay non-null after a stop, and DevToolEnable is what tells whether the service runs.
void DevToolService::Destroy() {
    if (m_source && m_render) UISourceRenderBinding::UnBind(m_source.get(), m_render.get());
    if (m_source) m_source->Destroy();
    if (m_render) m_render->Destroy();
    m_inited = false;
}

ProcessEvalAPIMessage DevToolService::onProcessAPIMsg() const {
    return m_onProcessAPIMsg.Get();
}
void DevToolService::SetOnProcessAPIMsg(ProcessEvalAPIMessage processor) {
    m_onProcessAPIMsg.Set(std::move(processor));
}
ProcessEvalRefl DevToolService::onProcessEvalRefl() const {
    return m_onProcessEvalRefl.Get();
}
void DevToolService::SetOnProcessEvalRefl(ProcessEvalRefl processor) {
    m_onProcessEvalRefl.Set(std::move(processor));
}

void DevToolService::SendEvalResult(const UIEvalData& data, const Json& result) {
    // Checking m_source alone would not be enough, since it outlives Destroy; answers arriving
    // after a stop are dropped.
    if (m_source && m_inited) m_source->SendEvalResult(data, result);
}

bool DevToolService::Diapatch_OnProcessEvalRefl(const UIEvalRefl& refl, const UIEvalData& data) {
    // Works on its own copy, so a processor replaced meanwhile on another thread stays alive until
    // this call ends.
    ProcessEvalRefl processor = onProcessEvalRefl();
    if (!processor) {
        DevToolUISetttings::Log("EvalRefl no processor");
        return false;
    }
    return processor(refl, data);
}

bool DevToolService::Diapatch_OnProcessEvalAPIMessage(const UIEvalAPIMsg& msg, const UIEvalData& data) {
    // Fetched for each message, so a processor set after start takes effect from the next request.
    ProcessEvalAPIMessage processor = onProcessAPIMsg();
    if (!processor) {
        DevToolUISetttings::Log("EvalAPIMessage no processor");
        return false;
    }
    return processor(msg, data);
}

}  // namespace QOV::DevTool
