#pragma once
// Process-wide state of the developer tool, kept in one place so that the engine's test reset
// returns it to a fresh start. Internal to src/devtool.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "devtool/DevToolUISetttings.h"

namespace QOV::DevTool::Detail {

struct DevToolGlobalState {
    // Guards the hooks (installed on the main thread, called from both threads).
    std::mutex hookLock;
    DevToolUISetttings::LogHook logHook;
    DevToolUISetttings::ToastHook toastHook;
    DevToolUISetttings::ConsoleHook consoleHook;  // empty: the process's standard output
    std::atomic<bool> logVerbose{false};
    std::string pageFolder;   // guarded by hookLock; empty: the built-in default
    std::string accessToken;  // guarded by hookLock; empty: random per run
    // Evaluation id counter shared by every context; incremented before use, so ids start at 1.
    std::atomic<int32_t> evalId{0};
    // Test id of the callback being dispatched (main thread only).
    std::optional<std::string> ctxXid;
};

DevToolGlobalState& GlobalState();

}  // namespace QOV::DevTool::Detail
