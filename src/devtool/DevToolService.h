#pragma once
// DevToolService: the one object a host holds to run the developer tool.
//
// Set-up (main thread): install DevToolUISetttings hooks, make a DevToolUISample and register
// its pages, then auto service = DevToolService::Create(&sample, 5566); set the processors.
// The page address (with its access token) is shown through the toast hook and logged.
// Per frame: service->Update(). Shutdown: service->Destroy() (stops the server).
// Threads: the evaluation processors run on the server thread; SendEvalResult may be called
// from any thread.

#include <memory>
#include <optional>
#include <string>

#include "devtool/LockedValue.h"
#include "devtool/imgui/DevToolUIBase.h"
#include "devtool/messages/EvalProcessors.h"
#include "devtool/transport/UIRenderSocket.h"
#include "devtool/transport/UISourceLocal.h"

namespace QOV::DevTool {

class DevToolService {
public:
    DevToolService() = default;
    ~DevToolService();
    DevToolService(const DevToolService&) = delete;
    DevToolService& operator=(const DevToolService&) = delete;

    static std::unique_ptr<DevToolService> Create(DevToolUIBase* uibase, int port,
                                                  std::optional<std::string> ipaddr = std::nullopt);
    // Does nothing on a started service.
    void start(DevToolUIBase* uibase, int port, std::optional<std::string> ipaddr = std::nullopt);
    void Update();
    void Destroy();

    bool DevToolEnable() const { return m_inited; }
    UISourceLocal* source() const { return m_source.get(); }
    UIRenderSocket* render() const { return m_render.get(); }

    ProcessEvalAPIMessage onProcessAPIMsg() const;
    void SetOnProcessAPIMsg(ProcessEvalAPIMessage processor);
    ProcessEvalRefl onProcessEvalRefl() const;
    void SetOnProcessEvalRefl(ProcessEvalRefl processor);

    // Answers an evaluation request; nothing happens without a source.
    void SendEvalResult(const UIEvalData& data, const Json& result);

    bool Diapatch_OnProcessEvalRefl(const UIEvalRefl& refl, const UIEvalData& data);
    bool Diapatch_OnProcessEvalAPIMessage(const UIEvalAPIMsg& msg, const UIEvalData& data);

private:
    std::unique_ptr<UISourceLocal> m_source;
    std::unique_ptr<UIRenderSocket> m_render;
    // Processors are set on the main thread and called on the server thread.
    LockedValue<ProcessEvalAPIMessage> m_onProcessAPIMsg;
    LockedValue<ProcessEvalRefl> m_onProcessEvalRefl;
    bool m_inited = false;
};

}  // namespace QOV::DevTool
