/*
 * Stores the tool's process-wide settings and passes log, toast and console text to the host's
 * hooks. The strings and hooks in GlobalState are guarded by hookLock, while logVerbose is atomic
 * and needs no lock. Each forwarding method copies its hook under the lock and calls the copy
 * after releasing it. A hook may therefore log or install another hook itself; calling it under
 * the lock would deadlock, as the mutex is not recursive.
 */
#include "devtool/DevToolUISetttings.h"

#include <cstdio>

#include "devtool/DevToolState.h"

namespace QOV::DevTool {

using Detail::GlobalState;

bool DevToolUISetttings::logVerbose() {
    return GlobalState().logVerbose.load();
}
void DevToolUISetttings::SetLogVerbose(bool verbose) {
    GlobalState().logVerbose = verbose;
}

std::string DevToolUISetttings::pageFolder() {
    auto& s = GlobalState();
    std::lock_guard lock(s.hookLock);
#ifdef QOV_DEVTOOL_PAGE_FOLDER
    // The built-in folder is chosen on reading, so setting an empty folder brings it back. In a
    // build without the macro, the empty string is returned.
    if (s.pageFolder.empty()) return QOV_DEVTOOL_PAGE_FOLDER;
#endif
    return s.pageFolder;
}

void DevToolUISetttings::SetPageFolder(std::string folder) {
    auto& s = GlobalState();
    std::lock_guard lock(s.hookLock);
    s.pageFolder = std::move(folder);
}

std::string DevToolUISetttings::accessToken() {
    auto& s = GlobalState();
    std::lock_guard lock(s.hookLock);
    // The copy for the caller is made before the lock is released, so a concurrent SetAccessToken
    // cannot change it halfway.
    return s.accessToken;
}

void DevToolUISetttings::SetAccessToken(std::string token) {
    auto& s = GlobalState();
    std::lock_guard lock(s.hookLock);
    s.accessToken = std::move(token);
}

void DevToolUISetttings::SetLogCallbackHook(LogHook hook) {
    auto& s = GlobalState();
    std::lock_guard lock(s.hookLock);
    s.logHook = std::move(hook);
}

void DevToolUISetttings::SetShowToastHook(ToastHook hook) {
    auto& s = GlobalState();
    std::lock_guard lock(s.hookLock);
    s.toastHook = std::move(hook);
}

// Passing an empty hook returns console lines to standard output.
void DevToolUISetttings::SetConsoleHook(ConsoleHook hook) {
    auto& s = GlobalState();
    std::lock_guard lock(s.hookLock);
    s.consoleHook = std::move(hook);
}

void DevToolUISetttings::Console(const std::string& line) {
    ConsoleHook hook;
    {
        auto& s = GlobalState();
        std::lock_guard lock(s.hookLock);
        // The copy keeps the hook alive during the call, so a hook just replaced on another thread
        // may still receive one last line.
        hook = s.consoleHook;
    }
    if (hook) {
        hook(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushing makes the line appear at once even when standard output is buffered, for example
    // into a pipe.
    std::fflush(stdout);
}

namespace {
void CallLog(const std::string& msg, bool isError) {
    DevToolUISetttings::LogHook hook;
    {
        auto& s = GlobalState();
        std::lock_guard lock(s.hookLock);
        hook = s.logHook;
    }
    // Calling an empty std::function would throw, so without a hook the message is dropped.
    if (hook) hook(msg, isError);
}
}  // namespace

void DevToolUISetttings::Log(const std::string& msg) {
    CallLog(msg, false);
}
void DevToolUISetttings::LogError(const std::string& msg) {
    CallLog(msg, true);
}
void DevToolUISetttings::Log(const std::string& prefix, const std::string& msg) {
    CallLog("[" + prefix + "]" + msg, false);
}

void DevToolUISetttings::ShowToast(const std::string& title, const std::string& content) {
    ToastHook hook;
    {
        auto& s = GlobalState();
        std::lock_guard lock(s.hookLock);
        hook = s.toastHook;
    }
    // Without a hook the toast is dropped; it does not fall back to the log or the console.
    if (hook) hook(title, content);
}

}  // namespace QOV::DevTool
