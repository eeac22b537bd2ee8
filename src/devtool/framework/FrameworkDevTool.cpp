/*
 * Connects the framework's pages and evaluation processors to the tool's host. Pages are marked at
 * once, but the processors are made only when the host runs the installer, because each is bound
 * to the service it answers through.
 */
#include "devtool/framework/FrameworkDevTool.h"

#include "devtool/framework/ApiMsgProcessor.h"
#include "devtool/framework/ChannelsPage.h"
#include "devtool/framework/DownloadsPage.h"
#include "devtool/framework/EventsPage.h"
#include "devtool/framework/ReflProcessor.h"
#include "devtool/framework/ScriptMemoryPage.h"
#include "devtool/framework/SoundsPage.h"
#include "devtool/framework/TimersPage.h"
#include "qovfx/QOVDevTool.h"

namespace QOV::DevTool::Framework {

std::vector<DevTooUI> Pages() {
    return {DevTooUI::Of<TimersPage>("Timers and hooks", "timers"),
            DevTooUI::Of<EventsPage>("Event listeners", "events"),
            DevTooUI::Of<DownloadsPage>("Downloads", "downloads"),
            DevTooUI::Of<ChannelsPage>("Channels", "channels"),
            DevTooUI::Of<SoundsPage>("Sounds", "sounds"),
            DevTooUI::Of<ScriptMemoryPage>("Script memory", "script")};
}

void Install() {
    // Pages builds a new list for each call, so its entries can be moved out.
    for (auto& page : Pages())
        Qovfx::QOVDevTool::MarkPage(std::move(page));
    // Make takes the service as a weak pointer, so the processors do not keep their own service
    // alive.
    Qovfx::QOVDevTool::SetProcessorInstaller([](const std::shared_ptr<DevToolService>& service) {
        service->SetOnProcessEvalRefl(ReflProcessor::Make(service));
        service->SetOnProcessAPIMsg(ApiMsgProcessor::Make(service));
    });
}

}  // namespace QOV::DevTool::Framework
