#pragma once
// ScriptDomain: the one Lua 5.4 state of the run and every way C++ enters it.
//
//   lua_State* L = Script::ScriptDomain::L();        // created on first use, lives for the run
//   Script::ScriptDomain::RecordMainThread();        // the thread allowed to run script code
//   Script::ScriptDomain::LoadAssembly(assembly, symbols);   // throws on any failure
//   lua_getglobal(L, "f"); Script::ScriptDomain::Call(L, 0, 1);  // Lua error -> ScriptException
//
// The state opens the standard libraries without io, without os.execute/exit/remove/rename/
// getenv/tmpname, package.loadlib/searchpath, dofile, loadfile, C modules or file-system
// require, and with only debug.traceback of the debug library (ScriptSandbox.h): require finds
// modules only in the loaded assembly, and every chunk (assembly modules and load()) is
// compiled in text mode, so precompiled bytecode never runs. The script heap has a memory cap.
// The domain owns the state's only hook: the runaway-script guard (an instruction budget per
// entry from C++, off while the limit is 0; once run out it stays tripped until the entry
// returns) and, once StartDebugger ran, the debugger's events. Main thread only (the recorded one); Close()
// (and Runtime::ResetForTests) closes the state, after which ScriptRefs and callbacks go inert.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <lua.hpp>

#include "script/ScriptAssembly.h"
#include "script/ScriptSymbols.h"

namespace Script {

// What ScriptRefs and native callbacks keep (weakly) to learn whether the state still exists.
struct DomainCore {
    lua_State* L = nullptr;
    std::thread::id mainThread = std::this_thread::get_id();  // the thread allowed to run scripts
    void* domain = nullptr;                                   // the domain's own state
};
// The core of the domain that L (or any of its threads) belongs to; kept in the state's extra
// space, so valid while the state is being closed too.
inline DomainCore& CoreOf(lua_State* L) {
    return **static_cast<DomainCore**>(lua_getextraspace(L));
}

class ScriptDomain {
public:
    static lua_State* L();
    static std::shared_ptr<DomainCore> Core();
    static bool IsOpen();
    static void Close();

    static void RecordMainThread();
    static std::thread::id MainThreadId();
    // Throws std::logic_error when called off the recorded main thread.
    static void CheckThread();

    // Runaway guard: a call from C++ into script code (and each resumption of a script
    // routine) may run at most limit VM instructions; 0 turns the guard off.
    static void SetInstructionLimit(std::uint64_t limit);
    static std::uint64_t InstructionLimit();
    // Memory cap of the script heap (bytes; 0 turns it off). Past it, an allocation made while
    // script code runs fails with the script error "not enough memory"; the process goes on.
    static constexpr std::size_t DEFAULT_MEMORY_LIMIT = std::size_t{512} << 20;
    static void SetMemoryLimit(std::size_t bytes);
    static std::size_t MemoryLimit();
    static std::size_t MemoryUsed();

    // The debugger's share of the hook (mask bits and the function to forward events to).
    static void SetDebugHook(int mask, std::function<void(lua_State*, lua_Debug*)> onEvent);
    // Starts the Debug Adapter Protocol server on address:port (loopback only; port 0 picks
    // one) and routes its events through the domain's hook; false with a reason on failure.
    // The host calls it at preparation only in builds with QOV_SCRIPT_DEBUGGER.
    static bool StartDebugger(const std::string& address, std::uint16_t& port, std::string& error);

    // Compiles every module of the assembly (text mode, chunk "@" + its symbols path) into
    // package.preload; nothing runs yet. On failure nothing stays loaded and the error
    // (ScriptException) is thrown.
    static void LoadAssembly(ScriptAssembly assembly, ScriptSymbols symbols);
    // Runs the loaded modules in assembly order (require), so that they define their classes.
    // Throws the first module's failure (ScriptException).
    static void RunModules();
    // Makes assembly and symbols the loaded ones without compiling or running anything: the
    // script reload (ScriptReload.h) calls it once the changed modules ran.
    static void ReplaceAssembly(ScriptAssembly assembly, ScriptSymbols symbols);
    static bool IsAssemblyLoaded();
    static const ScriptAssembly* Assembly();
    static const ScriptSymbols* Symbols();

    // Calls the function below nargs arguments on the stack; leaves nresults values.
    // A Lua error is thrown as ScriptException (message, traceback, inner C++ error).
    static void Call(lua_State* L, int nargs, int nresults);
    // The same for callbacks from native code: a failure is logged with its traceback as
    // "<where>: <message>\n<traceback>" and false is returned (nothing left on the stack).
    static bool CallLogged(lua_State* L, int nargs, int nresults, std::string_view where);
    // The fast form for native callbacks: the caller pushed ErrorObject::MessageHandler, then
    // the function and its nargs arguments; on return the handler and the call are gone and
    // nresults values are left (nothing, with the failure logged as CallLogged does, on error).
    static bool CallWithHandler(lua_State* L, int nargs, int nresults, std::string_view where);
    // The form ScriptDelegate's callbacks use: as CallWithHandler, but the caller has checked
    // IsMainThread(L) before pushing, and the handler stays below the results (the caller
    // resets the stack to below the handler in every case). On failure, nothing is left above
    // the handler.
    // top is the stack top before the handler was pushed.
    static bool CallCallback(lua_State* L, int top, int nargs, int nresults, std::string_view where);
    // Whether the calling thread is the recorded main thread of L's domain (no lookup of the
    // domain: for the callback path).
    static bool IsMainThread(lua_State* L) { return std::this_thread::get_id() == CoreOf(L).mainThread; }
    // Resumes a script coroutine under the instruction budget; returns lua_resume's status
    // and the number of results in nresults. A failure leaves a ScriptException in error.
    static int Resume(lua_State* co, int nargs, int& nresults, std::exception_ptr& error);

    // Loads a text chunk (never bytecode) and leaves the function on the stack; throws.
    static void LoadText(lua_State* L, std::string_view source, const std::string& chunkName);
};

}  // namespace Script
