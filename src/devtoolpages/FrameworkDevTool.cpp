/*
 * Connects this layer's pages and message processors to the developer tool host. Install starts
 * the error log, hands over the page markings, then leaves a callback that equips a service with
 * its two processors when the host passes one in. The pages are therefore registered here, while
 * the processors wait for a service.
 */
#include "devtoolpages/FrameworkDevTool.h"

#include "devtoolpages/ApiMsgProcessor.h"
#include "devtoolpages/ChannelsPage.h"
#include "devtoolpages/DownloadsPage.h"
#include "devtoolpages/EventsPage.h"
#include "devtoolpages/ReflProcessor.h"
#include "devtoolpages/RendererPage.h"
#include "devtoolpages/ScriptErrorLog.h"
#include "devtoolpages/ScriptMemoryPage.h"
#include "devtoolpages/ScriptsPage.h"
#include "devtoolpages/SoundsPage.h"
#include "devtoolpages/TimersPage.h"
#include "qovfx/QOVDevTool.h"

namespace QOV::DevTool::Framework {

std::vector<DevTooUI> Pages() {
    return {DevTooUI::Of<TimersPage>("Timers and hooks", "timers"),
            DevTooUI::Of<EventsPage>("Event listeners", "events"),
            DevTooUI::Of<DownloadsPage>("Downloads", "downloads"),
            DevTooUI::Of<ChannelsPage>("Channels", "channels"),
            DevTooUI::Of<SoundsPage>("Sounds", "sounds"),
            DevTooUI::Of<ScriptMemoryPage>("Script memory", "script"),
            DevTooUI::Of<ScriptsPage>("Scripts", "scripts"),
            DevTooUI::Of<RendererPage>("Renderer", "renderer")};
}

void Install() {
    // Started before the pages are marked, so errors logged before the Scripts page is first
    // opened are kept too.
    ScriptErrorLog::Start();
    // The loop owns the vector that Pages returns, so its elements can be moved out.
    for (auto& page : Pages())
        Qovfx::QOVDevTool::MarkPage(std::move(page));
    Qovfx::QOVDevTool::SetProcessorInstaller([](const std::shared_ptr<DevToolService>& service) {
        service->SetOnProcessEvalRefl(ReflProcessor::Make(service));
        service->SetOnProcessAPIMsg(ApiMsgProcessor::Make(service));
    });
}

}  // namespace QOV::DevTool::Framework
