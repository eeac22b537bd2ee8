#pragma once
// QOVDevTool: the framework's host of the developer tool.
//
//   Engine::DeviceProfile p; p.devToolEnabled = true; Engine::Device::SetProfile(p);  // native side
//   Qovfx::Sandbox::MutableConfig().devTool.enabled = true;      // or "devTool" in the sandbox file
//   QOV::DevTool::Framework::Install();                          // pages and processors (optional)
//   Qovfx::QOVDevTool::SetOnStarted([](const std::string& page) { print(page); });
//   ... the store SDK bridge's OnInit runs QOVApp::Init, which calls QOVDevTool::Start() ...
//
// Start runs when the framework initialises (QOVApp::Init). When the sandbox's "devTool" option
// and the device's devToolEnabled flag are both on, it installs the tool's log hook (to the
// engine log) and toast hook (to the tool's console, the one place that may show the access
// token), makes a DevToolUISample, registers every page marked with MarkPage, creates the
// service on the option's port (5566 by default) with the automatic address, and lets the
// installer set the two evaluation processors. From then on the service's Update runs once per
// frame (the engine's Update stage) until Destroy, which runs at quit and at a test reset too.
// A second Start while running does nothing; after Destroy, Start makes a new service.
//
// Bad input: none (the option is validated with the sandbox). A server that cannot listen
// (every port tried is taken) leaves the tool running without a page address; the failure is
// in the engine log. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "devtool/DevToolService.h"
#include "devtool/imgui/DevTooUI.h"
#include "devtool/imgui/DevToolUISample.h"

namespace Qovfx {

class QOVDevTool {
public:
    using ProcessorInstaller =
        std::function<void(const std::shared_ptr<QOV::DevTool::DevToolService>& service)>;
    using StartedListener = std::function<void(const std::string& pageAddress)>;

    // Marks a page class as a developer-tool page; the first marking of a page id wins.
    static void MarkPage(QOV::DevTool::DevTooUI page);
    static std::size_t MarkedPageCount();
    // Sets the evaluation processors on each new service (the last installer given wins). The
    // processors run on the tool's server thread and may keep the service only weakly.
    static void SetProcessorInstaller(ProcessorInstaller installer);
    // Told the page address (with its access token) each time the tool starts.
    static void SetOnStarted(StartedListener listener);

    // Starts the tool when both switches are on; true when it runs afterwards.
    static bool Start();
    static void Destroy();
    static bool IsRunning();

    // "http://127.0.0.1:<port>/?token=<token>" while the server listens, else empty.
    static std::string PageAddress();
    static int Port();  // the port listened on, 0 when not listening
    static std::shared_ptr<QOV::DevTool::DevToolService> Service();
    static QOV::DevTool::DevToolUISample* Sample();
    static std::uint64_t UpdateCount();  // service updates since the last Start (tests)
};

}  // namespace Qovfx
