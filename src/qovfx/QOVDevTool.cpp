/*
 * Hosts the developer tool's service for the framework. Pages, the processor installer and the
 * start listener are collected in one shared state; Start hands them to a new sample and service
 * and adds a per-frame hook that drives the service. Destroy undoes the hook, the service and the
 * sample but keeps what was collected, so a later Start can use it again. The query methods answer
 * with empty, zero or null values while no service runs.
 */
#include "qovfx/QOVDevTool.h"

#include "devtool/DevToolUISetttings.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "qovfx/QOVNative.h"
#include "qovfx/Sandbox.h"

namespace Qovfx {
namespace {

using QOV::DevTool::DevToolService;
using QOV::DevTool::DevToolUISample;
using QOV::DevTool::DevToolUISetttings;

// A non-null service is the one sign that the tool is running; updateHook is -1 while no hook is
// installed.
struct HostState {
    std::vector<QOV::DevTool::DevTooUI> pages;
    QOVDevTool::ProcessorInstaller installer;
    QOVDevTool::StartedListener onStarted;
    // The service's deleter keeps the sample it points at alive, whoever releases it last.
    std::shared_ptr<DevToolUISample> sample;
    std::shared_ptr<DevToolService> service;
    int updateHook = -1;
    std::uint64_t updates = 0;
};

Engine::ServiceState<HostState> s_state;

void InstallHooks() {
    DevToolUISetttings::SetLogCallbackHook([](const std::string& msg, bool isError) {
        // Errors are tested first, so the per-frame message is dropped only when it is not an
        // error.
        if (isError)
            Engine::Debug::LogError(msg);
        else if (msg != "send framedata")  // once per frame sent
            Engine::Debug::Log(msg);
    });
    DevToolUISetttings::SetShowToastHook([](const std::string& title, const std::string& content) {
        DevToolUISetttings::Console(title + ": " + content);
    });
}

}  // namespace

void QOVDevTool::MarkPage(QOV::DevTool::DevTooUI page) {
    auto& pages = s_state.Get().pages;
    // A linear search by page id; a repeated id is ignored and the first page stays.
    for (const auto& marked : pages) {
        if (marked.pageId == page.pageId) return;
    }
    pages.push_back(std::move(page));
}

std::size_t QOVDevTool::MarkedPageCount() {
    return s_state.Get().pages.size();
}

void QOVDevTool::SetProcessorInstaller(ProcessorInstaller installer) {
    s_state.Get().installer = std::move(installer);
}

void QOVDevTool::SetOnStarted(StartedListener listener) {
    s_state.Get().onStarted = std::move(listener);
}

bool QOVDevTool::Start() {
    HostState& state = s_state.Get();
    if (state.service) return true;
    const DevToolOptions& options = Sandbox::Config().devTool;
    if (!options.enabled) return false;
    if (!QOVNative::IsDevToolEnabled()) {
        Engine::Debug::Log("QOVDevTool: the device does not allow the developer tool");
        return false;
    }
    // The flag is a static outside the service state, so the reset hook is added once per process,
    // however often the tool starts.
    static bool resetHooked = false;
    if (!resetHooked) {
        resetHooked = true;
        Engine::Runtime::AddResetHook([] { Destroy(); });
    }
    InstallHooks();
    auto sample = std::make_shared<DevToolUISample>();
    sample->RegisterPages(state.pages);
    state.sample = sample;
    // The service gets only a raw pointer to the sample. Releasing the unique pointer lets the
    // shared one carry a deleter that captures the sample, so the sample outlives the service even
    // when a caller of Service() is the last owner.
    state.service =
        std::shared_ptr<DevToolService>(DevToolService::Create(sample.get(), options.port).release(),
                                        [sample](DevToolService* service) { delete service; });
    // Runs before the update hook is added, so the processors are in place before the first Update
    // from that hook.
    if (state.installer) state.installer(state.service);
    state.updates = 0;
    state.updateHook = Engine::Runtime::AddStageHook(Engine::FrameStage::Update, [] {
        // The hook looks the state up on each frame instead of capturing a reference that a reset
        // could leave dangling.
        HostState& s = s_state.Get();
        if (!s.service) return;
        s.service->Update();
        ++s.updates;
    });
    // Quitting listeners live as long as the platform state, so each start adds its own; a
    // Destroy on a stopped tool does nothing.
    Engine::Application::AddQuittingListener([] { Destroy(); });
    // An empty address means the server is not listening. The listener is then not called, yet
    // Start still returns true because the service exists.
    const std::string address = PageAddress();
    if (address.empty())
        Engine::Debug::LogError("QOVDevTool: the developer tool's server is not listening");
    else if (state.onStarted)
        state.onStarted(address);
    return true;
}

void QOVDevTool::Destroy() {
    if (!s_state.Exists()) return;
    HostState& state = s_state.Get();
    if (!state.service) return;
    if (state.updateHook >= 0) Engine::Runtime::RemoveStageHook(state.updateHook);
    state.updateHook = -1;
    // Stopped explicitly before the pointer is dropped: a caller may still hold the shared
    // service, and then reset alone would not end it.
    state.service->Destroy();
    state.service.reset();
    state.sample.reset();
}

bool QOVDevTool::IsRunning() {
    return s_state.Exists() && s_state.Get().service != nullptr;
}

std::string QOVDevTool::PageAddress() {
    if (!IsRunning()) return {};
    auto* render = s_state.Get().service->render();
    if (!render || !render->socket().IsListening()) return {};
    return render->socket().getPageAddress();
}

// Ask here rather than reading the option: with option 0, or when the wanted port was taken, the
// two differ.
int QOVDevTool::Port() {
    if (!IsRunning()) return 0;
    auto* render = s_state.Get().service->render();
    if (!render || !render->socket().IsListening()) return 0;
    return render->socket().port();
}

std::shared_ptr<QOV::DevTool::DevToolService> QOVDevTool::Service() {
    return IsRunning() ? s_state.Get().service : nullptr;
}

QOV::DevTool::DevToolUISample* QOVDevTool::Sample() {
    return IsRunning() ? s_state.Get().sample.get() : nullptr;
}

// Destroy leaves the count as it was; the next Start that makes a service sets it back to zero.
std::uint64_t QOVDevTool::UpdateCount() {
    return s_state.Get().updates;
}

}  // namespace Qovfx
