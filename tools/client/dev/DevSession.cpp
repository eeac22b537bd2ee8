/*
 * Supports the client's development run. PrepareAssembly checks or refreshes the packed assembly
 * and reports the outcome. A DevSession can then watch the sources, reload changed scripts into
 * the running game and bring the packed files up to date. KeepRunning goes on stepping frames
 * after the game has quit, until a signal, a closed window or the time limit ends it.
 */
#include "dev/DevSession.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "app/ScriptRuntimeManager.h"
#include "dev/AssemblyCheck.h"
#include "engine/Runtime.h"
#include "engine/render/WindowEvents.h"
#include "script/ScriptReload.h"

namespace Client {

namespace {
std::atomic<bool> s_stop{false};

// A signal can interrupt the program at almost any point, so the handler only sets the flag; the
// loop in KeepRunning reads it once per frame.
extern "C" void OnStopSignal(int) {
    s_stop.store(true);
}

std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}
}  // namespace

void PrepareAssembly(const std::string& sampleDir, bool dev) {
    // Only the development run may write to the sample folder; otherwise a mismatch is just
    // reported.
    const AssemblyStatus status = dev ? AssemblyCheck::Refresh(sampleDir) : AssemblyCheck::Check(sampleDir);
    const std::string sources = AssemblyCheck::SourceFolder(sampleDir);
    switch (status.state) {
        case AssemblyStatus::State::Current:
        case AssemblyStatus::State::NoSources:
            break;
        case AssemblyStatus::State::Rebuilt:
            std::printf("dev: rebuilt the hot-fix assembly from %s (%d modules)\n", sources.c_str(),
                        status.modules);
            break;
        case AssemblyStatus::State::Stale:
            std::fprintf(
                stderr,
                "qov_client: warning: the hot-fix assembly in %s does not match the script sources in %s; "
                "the game runs the packed one (rebuild it with hotfix_builder, or start with --dev)\n",
                AssemblyCheck::PackedFolder(sampleDir).c_str(), sources.c_str());
            break;
        case AssemblyStatus::State::BuildFailed:
            std::fprintf(
                stderr,
                "qov_client: %s: the script sources in %s do not build: %s; the game runs the packed "
                "assembly\n",
                dev ? "error" : "warning", sources.c_str(), status.detail.c_str());
            break;
    }
    std::fflush(stdout);
    std::fflush(stderr);
}

DevSession::DevSession(std::string sampleDir, bool watch) : m_sampleDir(std::move(sampleDir)) {
    // Set before the early return, so that the reload code knows the source folder even when
    // nothing is watched.
    Script::ScriptReload::SetSourceFolder(AssemblyCheck::SourceFolder(m_sampleDir));
    if (!watch) return;
    m_watcher =
        std::make_unique<SourceWatcher>(AssemblyCheck::SourceFolder(m_sampleDir), [this] { Reload(); });
    // A change can arrive before the scripts are loaded. Reload then only sets m_pending, and this
    // hook repeats the attempt in the first Update that finds them loaded.
    m_hook = Engine::Runtime::AddStageHook(Engine::FrameStage::Update, [this] {
        if (m_pending && Core::ScriptRuntimeManager::IsLoaded()) Reload();
    });
}

DevSession::~DevSession() {
    // The hook captures this, so it must go before the object does; without watching none was
    // added.
    if (m_hook) Engine::Runtime::RemoveStageHook(m_hook);
}

void DevSession::Reload() {
    if (!Core::ScriptRuntimeManager::IsLoaded()) {
        m_pending = true;
        return;
    }
    // Cleared before the reload, so a failed one is not repeated every frame but waits for the
    // next change.
    m_pending = false;
    const auto start = std::chrono::steady_clock::now();
    const auto result = Script::ScriptReload::ReloadSources();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!result.ok || result.changed.empty()) return;  // a failure is logged (LogEcho shows it)
    std::printf("dev: reloaded %s (%.1f ms)\n", Join(result.changed).c_str(), ms);
    std::fflush(stdout);
    // The running game already has the new scripts; this brings the packed files in line so that
    // they match the sources too. If that fails, the reload stays in effect and only a warning is
    // printed.
    const auto written = AssemblyCheck::Refresh(m_sampleDir);
    if (written.state == AssemblyStatus::State::BuildFailed)
        std::fprintf(stderr, "qov_client: warning: %s\n", written.detail.c_str());
}

void DevSession::KeepRunning(double seconds) {
    // Clears a stop left by an earlier call, before the handlers that can set it are installed.
    s_stop.store(false);
    auto* previousInt = std::signal(SIGINT, OnStopSignal);
    auto* previousTerm = std::signal(SIGTERM, OnStopSignal);
    std::printf("dev: the game quit; the client keeps running for the developer tool (Ctrl-C ends it)\n");
    std::fflush(stdout);
    // Closing the window ends it too (the window's pump runs in every frame below).
    const int closeHandler = Engine::Render::AddWindowEventHandler([](const SDL_Event& event) {
        if (Engine::Render::IsWindowCloseEvent(event)) s_stop.store(true);
    });
    constexpr float kFrame = 1.0f / 60.0f;
    const auto start = std::chrono::steady_clock::now();
    while (!s_stop.load()) {
        // A limit of 0 or less means none.
        if (seconds > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
            break;
        const auto frameStart = std::chrono::steady_clock::now();
        Engine::Runtime::Step(kFrame);
        // The wait counts from the start of the frame, so the work is included: after a 5 ms step
        // it sleeps about 11.7 ms. A frame longer than 16.667 ms gets no sleep, and the lost time
        // is not made up.
        std::this_thread::sleep_until(frameStart + std::chrono::microseconds(16667));
    }
    Engine::Render::RemoveWindowEventHandler(closeHandler);
    // Puts back the earlier signal handlers, so Ctrl-C acts as it did before the call.
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
}

}  // namespace Client
