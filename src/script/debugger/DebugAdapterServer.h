#pragma once
// DebugAdapterServer: the script debugger. Editors attach over TCP and speak the Debug Adapter
// Protocol: line breakpoints by file, continue, step in/over/out, pause, stack trace, scopes
// and variables of a frame, evaluation of a name or field path.
//
// Set-up (the script domain does this when the build enables QOV_SCRIPT_DEBUGGER):
//     DebugAdapterServer server(L, {});             // 127.0.0.1:56000
//     std::string error;
//     if (!server.Start(error)) log(error);
//     server.SetHookMaskChanged([] { /* re-install the hook with HookMask() soon */ });
//   and from the domain's one Lua hook: server.OnHook(L, ar) for every event.
// Stop() (or the destructor) tells the client "terminated" and "exited", closes it and joins
// the network thread; Start() may be called again.
//
// Access: the debugger gives full control over the game, so Start() refuses any address that
// is not a loopback address. One client at a time; a second connection is closed at once. A
// client that disconnects (or is dropped for malformed input) loses its breakpoints and, if
// the game is stopped, lets it run on.
// Cost: HookMask() is 0 while no client is attached or nothing needs line events, so the game
// pays nothing; it becomes LUA_MASKLINE once a breakpoint, a step or a pause is pending.
//
// Threads: a network thread of its own (Boost.Asio) reads and answers requests; OnHook() runs
// on the main thread, the one that runs Lua. When a breakpoint, step or pause stops the game,
// OnHook() blocks and answers the requests that need the lua_State (stackTrace, scopes,
// variables, evaluate) until continue, next, stepIn, stepOut or a disconnect. What both threads
// share lives in DebuggerState (guarded, see there). SetHookMaskChanged's callback may run on
// either thread and must only schedule the re-install. Stop() may be called from any thread
// except the one blocked in OnHook(); a stopped main thread is then released.
// Errors: Start() returns false with a message; bad client input closes that client with a log
// warning; unknown commands are answered with success=false.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <lua.hpp>

namespace Script {

class DebugAdapterServer {
public:
    struct Options {
        std::string address = "127.0.0.1";
        uint16_t port = 56000;
    };

    DebugAdapterServer(lua_State* L, Options options);
    ~DebugAdapterServer();  // stops
    DebugAdapterServer(const DebugAdapterServer&) = delete;
    DebugAdapterServer& operator=(const DebugAdapterServer&) = delete;

    bool Start(std::string& error);  // binds (loopback only), starts its thread
    void Stop();
    uint16_t Port() const;  // the bound port (Options.port 0 = any); 0 when not started
    int HookMask() const;   // LUA_MASK* bits it needs now (0: none)
    void SetHookMaskChanged(std::function<void()> onChange);  // called (any thread) on a change
    void OnHook(lua_State* L, lua_Debug* ar);                 // the domain's hook, main thread

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Script
