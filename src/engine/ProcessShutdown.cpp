/*
 * Collects stop functions and runs them once, newest first, either on an explicit Run() or at
 * process exit. One mutex guards the list and its flags, but hooks are called outside it.
 */
#include "engine/ProcessShutdown.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "engine/UnhandledException.h"

namespace Engine {

namespace {

// Never destroyed: the atexit handler may run after other static objects are gone.
struct ShutdownState {
    std::mutex mutex;
    std::vector<std::function<void()>> hooks;
    bool registered = false;
    bool ran = false;
};

ShutdownState& State() {
    static auto* state = new ShutdownState();
    return *state;
}

void RunAtExit() {
    ProcessShutdown::Run();
}

}  // namespace

void ProcessShutdown::AddHook(std::function<void()> stop) {
    ShutdownState& state = State();
    {
        std::lock_guard lock(state.mutex);
        if (!state.ran) {
            state.hooks.push_back(std::move(stop));
            if (!state.registered) {
                state.registered = true;
                // Registered with the first hook, not at start-up, because exit handlers run in
                // reverse order of registration.
                std::atexit(&RunAtExit);
            }
            return;
        }
    }
    // Shutdown has already happened, so the hook runs now on the caller's thread, after the lock
    // is released.
    RunReportingUnhandled(stop);
}

void ProcessShutdown::Run() {
    ShutdownState& state = State();
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(state.mutex);
        if (state.ran) return;
        state.ran = true;
        // Taking the list out under the lock lets hooks call HasRun() or AddHook() without
        // deadlocking. A second Run() returns at once, even if the first is still working through
        // its hooks.
        hooks.swap(state.hooks);
    }
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        RunReportingUnhandled(*it);
}

bool ProcessShutdown::HasRun() {
    ShutdownState& state = State();
    std::lock_guard lock(state.mutex);
    return state.ran;
}

}  // namespace Engine
