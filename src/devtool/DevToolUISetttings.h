#pragma once
// Settings and hooks of the developer tool.
//
// Set-up: the host installs LogCallbackHook (message, is-error) and ShowToastHook (title,
// content) before creating the service; without hooks, logging and toasts do nothing.
// Console lines (the raw text of received events, the page address with its token) go to the
// process's standard output, or to ConsoleHook when one is set; never to the log hook, whose
// lines may end up in a log file other users can read.
// Threads: the hooks are called from the main thread and from the tool's server thread, so they
// must be safe to call from both. Installing a hook is itself thread-safe.
// Reset: Engine::Runtime::ResetForTests() clears the hooks and logVerbose.

#include <functional>
#include <string>

namespace QOV::DevTool {

class DevToolUISetttings {
public:
    using LogHook = std::function<void(const std::string& message, bool isError)>;
    using ToastHook = std::function<void(const std::string& title, const std::string& content)>;
    using ConsoleHook = std::function<void(const std::string& line)>;

    // Also log every received message.
    static bool logVerbose();
    static void SetLogVerbose(bool verbose);

    // Folder of the browser page served by the tool (index.html and its scripts); defaults to
    // the page folder of the source tree this library was built from.
    static std::string pageFolder();
    static void SetPageFolder(std::string folder);

    // Access token of the page and socket. Empty (the default): a new random token per server
    // wrap, i.e. per run. A host that wants an open page to reconnect after a restart sets a
    // token it keeps; it must be long and random (AccessToken::Generate makes one).
    static std::string accessToken();
    static void SetAccessToken(std::string token);

    static void SetLogCallbackHook(LogHook hook);
    static void SetShowToastHook(ToastHook hook);
    static void SetConsoleHook(ConsoleHook hook);

    static void Log(const std::string& msg);                             // hook(msg, false)
    static void LogError(const std::string& msg);                        // hook(msg, true)
    static void Log(const std::string& prefix, const std::string& msg);  // hook("[prefix]msg", false)
    static void ShowToast(const std::string& title, const std::string& content);
    static void Console(const std::string& line);  // one line to the console
};

}  // namespace QOV::DevTool
