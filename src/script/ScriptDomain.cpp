// Sections: the domain's state and its allocator (the script heap and its cap); the runaway
// guard's hook; opening the state (libraries, the assembly searcher, removed members); entry
// depth and the tripped guard; the public API: thread checks, limits, the debugger, loading
// text and assemblies, running modules, calls with their error handling, coroutine resumes.
#include "script/ScriptDomain.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "script/ClassInfo.h"
#include "script/ErrorObject.h"
#include "script/ScriptClass.h"
#include "script/ScriptError.h"
#include "script/ScriptSandbox.h"
#include "script/debugger/DebugAdapterServer.h"

namespace Script {

namespace {
// The budget is counted in these steps, so the limit is rounded up. With a limit of 2500 the count
// goes 1000, 2000, 3000 and trips at 3000; with a limit of 3000 it trips at 4000, since the test
// is strictly greater.
constexpr int kHookGranularity = 1000;  // instructions between two count-hook calls

// Lua's allocator and the core both keep this object's address, so it must stay in place for as
// long as the state is open.
struct DomainState {
    // Shared so that holders can outlive the domain: they keep the core and find its L null after
    // the close.
    std::shared_ptr<DomainCore> core = std::make_shared<DomainCore>();
    std::uint64_t instructionLimit = 0;
    std::uint64_t used = 0;
    bool tripped = false;  // the budget ran out; cleared when control is back in native code
    // Nested entries from native code into scripts. At 0 native code is in control, and neither
    // the instruction limit nor the memory cap is applied.
    int depth = 0;
    std::size_t memoryLimit = ScriptDomain::DEFAULT_MEMORY_LIMIT;
    std::size_t memoryUsed = 0;
    int debugMask = 0;
    std::function<void(lua_State*, lua_Debug*)> debugHook;
    bool loaded = false;
    std::unique_ptr<ScriptAssembly> assembly;
    std::unique_ptr<ScriptSymbols> symbols;
    std::unique_ptr<DebugAdapterServer> debugger;
    ~DomainState() {
        debugger.reset();
        if (core->L) {
            // Finalisers still run here, under the same budget as any entry.
            used = 0;
            tripped = false;
            lua_close(core->L);
        }
        // Cleared only after lua_close, because code run by the close still reaches the state
        // through the core.
        core->L = nullptr;
    }
};
Engine::ServiceState<DomainState> s_state;

DomainState& State();

// The state a Lua thread belongs to (kept in the state's extra space, copied to every thread),
// valid while the state is being closed too.
DomainState& StateOf(lua_State* L) {
    return *static_cast<DomainState*>(CoreOf(L).domain);
}

// The script heap: every block through here, counted; past the cap a request for more fails
// while script code runs (Lua raises "not enough memory"). Native code between script calls
// is never refused, so an unprotected API call cannot fail.
void* Allocate(void* ud, void* ptr, std::size_t oldSize, std::size_t newSize) {
    auto& s = *static_cast<DomainState*>(ud);
    // For a new block Lua passes a type tag in oldSize, not a size, so it must not enter the
    // count.
    const std::size_t old = ptr ? oldSize : 0;
    if (newSize == 0) {
        std::free(ptr);
        s.memoryUsed -= old;
        return nullptr;
    }
    // Only growth can be refused, as Lua relies on shrinking to succeed. Testing the growth alone
    // first keeps a huge request from overflowing the sum. With a cap of 1000 and 900 in use,
    // growing a block from 100 to 250 needs 150 more, makes 1050 and is refused; the old block
    // stays valid.
    if (newSize > old && s.depth > 0 && s.memoryLimit > 0 &&
        (newSize - old > s.memoryLimit || s.memoryUsed + (newSize - old) > s.memoryLimit)) {
        return nullptr;
    }
    void* block = std::realloc(ptr, newSize);
    // A failed realloc leaves the old block in place, so the count must stay as it was.
    if (block) {
        s.memoryUsed = s.memoryUsed - old + newSize;
    }
    return block;
}

int Panic(lua_State* L) {
    const char* message = lua_tostring(L, -1);
    std::fprintf(stderr, "unprotected error in the script domain: %s\n", message ? message : "?");
    return 0;  // Lua aborts
}

void PushLimitMessage(lua_State* L, const DomainState& s) {
    // lua_pushfstring's %d takes an int, so larger limits are clamped for display: 5000000000 is
    // shown as 2147483647.
    lua_pushfstring(L, "script ran past the instruction limit of %d instructions and was aborted",
                    static_cast<int>(s.instructionLimit > 0x7fffffff ? 0x7fffffff : s.instructionLimit));
}

[[noreturn]] void RaiseLimit(lua_State* L, const DomainState& s) {
    // luaL_where pushes a position prefix, or an empty string when there is none, so there are
    // exactly two values to join.
    luaL_where(L, 1);
    PushLimitMessage(L, s);
    lua_concat(L, 2);
    lua_error(L);
    // Not reached, since lua_error does not return; it satisfies [[noreturn]], because lua_error
    // is declared to return int.
    std::terminate();
}

// One hook serves both the budget and the debugger, as a Lua thread has room for a single hook.
// The budget comes first, and raising leaves the function, so the debugger does not see the event
// that trips it.
void Hook(lua_State* L, lua_Debug* ar) {
    auto& s = StateOf(L);
    if (ar->event == LUA_HOOKCOUNT && s.instructionLimit > 0 && s.depth > 0) {
        // Once tripped, every later hook raises again until the native entry returns, so a
        // script cannot catch the error and go on.
        if (s.tripped || (s.used += kHookGranularity) > s.instructionLimit) {
            s.tripped = true;
            RaiseLimit(L, s);
        }
    }
    // Lua's event masks are 1 shifted by the event number. The test keeps count events that were
    // switched on only for the budget away from the debugger.
    if (s.debugHook && (s.debugMask & (1 << ar->event))) {
        s.debugHook(L, ar);
    }
}

// Must run again after a change to the limit or the debug mask, since the installed mask is built
// from both. It sets the hook on the main Lua thread only; Resume and SyncHook bring coroutines in
// line. A zero mask removes the hook.
void InstallHook(DomainState& s) {
    if (!s.core->L) {
        return;
    }
    int mask = s.debugMask;
    if (s.instructionLimit > 0) {
        mask |= LUA_MASKCOUNT;
    }
    lua_sethook(s.core->L, mask ? Hook : nullptr, mask, kHookGranularity);
}

// package.searchers entry: modules of the loaded assembly only.
int AssemblySearcher(lua_State* L) {
    const std::string name = luaL_checkstring(L, 1);
    auto& s = s_state.Get();
    const ScriptModule* module = s.assembly ? s.assembly->Find(name) : nullptr;
    if (!module) {
        // A searcher that returns a string has not found the module; require adds the text to its
        // final error message.
        lua_pushfstring(L, "no module '%s' in the hot-fix assembly", name.c_str());
        return 1;
    }
    const ModuleSymbols* symbols = s.symbols ? s.symbols->Find(name) : nullptr;
    // The leading @ tells Lua the chunk name is a file name, so messages and tracebacks show it as
    // a path. The path from the symbols is preferred to the bare module name.
    const std::string chunk = "@" + (symbols ? symbols->path : name);
    // Mode "t" accepts source text only, so precompiled chunks are refused.
    if (luaL_loadbufferx(L, module->source.data(), module->source.size(), chunk.c_str(), "t") != LUA_OK) {
        return lua_error(L);
    }
    // The second result is the extra value that require hands to the loader: the same path without
    // its @.
    lua_pushstring(L, chunk.c_str() + 1);
    return 2;
}

void RemoveFields(lua_State* L, const char* table, std::initializer_list<const char*> names) {
    lua_getglobal(L, table);
    for (const char* name : names) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

lua_State* Open(DomainState& s) {
    lua_State* L = lua_newstate(Allocate, &s);
    if (!L) {
        throw std::runtime_error("cannot create the script state");
    }
    // The core and the extra space are filled before any library opens, because StateOf finds the
    // domain through them. Lua copies the main thread's extra space into each new coroutine.
    s.core->domain = &s;
    *static_cast<DomainCore**>(lua_getextraspace(L)) = s.core.get();
    lua_atpanic(L, Panic);
    static const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},          {LUA_LOADLIBNAME, luaopen_package},
                                    {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
                                    {LUA_STRLIBNAME, luaopen_string},   {LUA_MATHLIBNAME, luaopen_math},
                                    {LUA_UTF8LIBNAME, luaopen_utf8},    {LUA_OSLIBNAME, luaopen_os},
                                    {LUA_DBLIBNAME, luaopen_debug}};
    for (const auto& lib : libs) {
        // The final 1 also sets the library as a global, which RemoveFields then looks up by name.
        // The call leaves the module on the stack, hence the pop.
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    RemoveFields(L, LUA_GNAME, {"dofile", "loadfile"});
    RemoveFields(L, LUA_OSLIBNAME, {"execute", "exit", "remove", "rename", "getenv", "tmpname"});
    RemoveFields(L, LUA_LOADLIBNAME, {"loadlib", "searchpath"});
    Sandbox::Install(L);
    // require: preloaded modules, then the assembly; never the file system or C libraries.
    lua_getglobal(L, LUA_LOADLIBNAME);
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "path");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    lua_getfield(L, -1, "searchers");
    lua_rawgeti(L, -1, 1);  // the preload searcher
    // Builds a fresh table holding the preload searcher and AssemblySearcher, in that order, so
    // chunks that LoadAssembly put in package.preload win. The standard file and C library
    // searchers are left out.
    lua_createtable(L, 2, 0);
    lua_insert(L, -2);
    lua_rawseti(L, -2, 1);
    lua_pushcfunction(L, AssemblySearcher);
    lua_rawseti(L, -2, 2);
    // Index -3 is the package table here; the old and new searcher tables lie above it, and
    // setfield pops the new one.
    lua_setfield(L, -3, "searchers");
    lua_pop(L, 2);
    // Set before the registrations below: State() opens a domain whenever core->L is null, so a
    // call to it from one of them would start a second Open.
    s.core->L = L;
    ClassRegistry::Reset();
    ErrorObject::Register(L);
    ScriptClass::Install(L);
    InstallHook(s);
    return L;
}

// Opens the domain on first use, so even a getter such as MemoryUsed creates one. IsOpen, Close,
// IsAssemblyLoaded, Assembly and Symbols ask Exists first and avoid that.
DomainState& State() {
    auto& s = s_state.Get();
    if (!s.core->L) {
        Open(s);
    }
    return s;
}

// One entry from native code into script code: the outermost one starts a fresh budget and
// clears a tripped guard when it returns.
struct DepthGuard {
    DomainState& s;
    explicit DepthGuard(DomainState& state) : s(state) {
        // Tests the depth before the increment. A nested entry keeps the running count, so a
        // script cannot renew its budget by calling native code that calls back into script.
        if (s.depth++ == 0) {
            s.used = 0;
            s.tripped = false;
        }
    }
    ~DepthGuard() {
        if (--s.depth == 0) {
            s.used = 0;
            s.tripped = false;
        }
    }
};

// A protected call that returned normally after the guard tripped (a finaliser or a nested
// callback ran out) still failed: its error replaces the results above base.
int FailIfTripped(lua_State* L, const DomainState& s, int status, int base) {
    if (status == LUA_OK && s.tripped) {
        lua_settop(L, base);
        PushLimitMessage(L, s);
        return LUA_ERRRUN;
    }
    return status;
}
}  // namespace

lua_State* ScriptDomain::L() {
    return State().core->L;
}

std::shared_ptr<DomainCore> ScriptDomain::Core() {
    return State().core;
}

bool ScriptDomain::IsOpen() {
    return s_state.Exists() && s_state.Get().core->L != nullptr;
}

// Resetting the service state runs DomainState's destructor, which closes Lua. The next call that
// goes through State() opens a new domain with default limits and no assembly.
void ScriptDomain::Close() {
    if (s_state.Exists()) {
        s_state.Reset();
    }
    ClassRegistry::Reset();
}

void ScriptDomain::RecordMainThread() {
    State().core->mainThread = std::this_thread::get_id();
}

std::thread::id ScriptDomain::MainThreadId() {
    return State().core->mainThread;
}

void ScriptDomain::CheckThread() {
    if (std::this_thread::get_id() != State().core->mainThread) {
        throw std::logic_error("script code called off the script domain's main thread");
    }
}

// A limit of 0 means no limit. The hook is installed again because the count event is requested
// only while a limit is set.
void ScriptDomain::SetInstructionLimit(std::uint64_t limit) {
    auto& s = State();
    s.instructionLimit = limit;
    InstallHook(s);
}

std::uint64_t ScriptDomain::InstructionLimit() {
    return State().instructionLimit;
}

// Takes effect at the next allocation, and 0 removes the cap. Setting it below current use frees
// nothing; it only makes further growth fail while scripts run.
void ScriptDomain::SetMemoryLimit(std::size_t bytes) {
    State().memoryLimit = bytes;
}

std::size_t ScriptDomain::MemoryLimit() {
    return State().memoryLimit;
}

std::size_t ScriptDomain::MemoryUsed() {
    return State().memoryUsed;
}

void ScriptDomain::SetDebugHook(int mask, std::function<void(lua_State*, lua_Debug*)> onEvent) {
    auto& s = State();
    // The mask is worked out before the move, since onEvent may be empty afterwards. An empty
    // callback switches the debug events off.
    s.debugMask = onEvent ? mask : 0;
    s.debugHook = std::move(onEvent);
    InstallHook(s);
}

// port is both input and output: the requested port goes in, and on success the one the server
// reports comes out.
bool ScriptDomain::StartDebugger(const std::string& address, std::uint16_t& port, std::string& error) {
    auto& s = State();
    s.debugger.reset();
    DebugAdapterServer::Options options;
    options.address = address;
    options.port = port;
    s.debugger = std::make_unique<DebugAdapterServer>(s.core->L, options);
    DebugAdapterServer* server = s.debugger.get();
    std::weak_ptr<DomainCore> weak = s.core;
    // The debugger may report a change from its own thread: the hook is re-installed on the
    // main thread, in the next frame.
    server->SetHookMaskChanged([weak, server] {
        Engine::Runtime::PostToMainThread([weak, server] {
            auto core = weak.lock();
            // By the time the posted task runs, the domain may have closed or the debugger been
            // replaced. The captured pointer is only compared until it proves to be the current
            // server, and used after that.
            if (!core || !core->L || !s_state.Exists() || s_state.Get().debugger.get() != server) return;
            ScriptDomain::SetDebugHook(server->HookMask(),
                                       [server](lua_State* L, lua_Debug* ar) { server->OnHook(L, ar); });
        });
    });
    if (!server->Start(error)) {
        s.debugger.reset();
        return false;
    }
    port = server->Port();
    SetDebugHook(server->HookMask(), [server](lua_State* L, lua_Debug* ar) { server->OnHook(L, ar); });
    return true;
}

// Leaves the compiled function on the stack without running it. On failure the message is copied
// before the pop, because Lua owns the string and may free it.
void ScriptDomain::LoadText(lua_State* L, std::string_view source, const std::string& chunkName) {
    if (luaL_loadbufferx(L, source.data(), source.size(), chunkName.c_str(), "t") != LUA_OK) {
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "cannot load chunk";
        lua_pop(L, 1);
        throw ScriptException(message, "");
    }
}

// Compiles every module into package.preload without running any, and stores the assembly only
// once all have compiled. A syntax error in the third module therefore removes the first two from
// preload again and leaves the previously stored assembly and symbols in place.
void ScriptDomain::LoadAssembly(ScriptAssembly assembly, ScriptSymbols symbols) {
    auto& s = State();
    lua_State* L = s.core->L;
    const int top = lua_gettop(L);
    std::vector<std::string> compiled;
    try {
        lua_getglobal(L, LUA_LOADLIBNAME);
        lua_getfield(L, -1, "preload");
        for (const auto& module : assembly.modules) {
            const ModuleSymbols* ms = symbols.Find(module.name);
            LoadText(L, module.source, "@" + (ms ? ms->path : module.name));
            lua_setfield(L, -2, module.name.c_str());
            // Recorded only after the chunk is in preload, so the cleanup below touches just the
            // names this call has set.
            compiled.push_back(module.name);
        }
        lua_settop(L, top);
    } catch (...) {
        lua_settop(L, top);
        lua_getglobal(L, LUA_LOADLIBNAME);
        lua_getfield(L, -1, "preload");
        for (const auto& name : compiled) {
            lua_pushnil(L);
            lua_setfield(L, -2, name.c_str());
        }
        lua_settop(L, top);
        throw;
    }
    s.assembly = std::make_unique<ScriptAssembly>(std::move(assembly));
    s.symbols = std::make_unique<ScriptSymbols>(std::move(symbols));
    s.loaded = true;
}

// Goes through require, so a module already pulled in by an earlier one is not run twice. The
// first failing module makes Call throw, and the later ones are not run.
void ScriptDomain::RunModules() {
    auto& s = State();
    if (!s.assembly) {
        return;
    }
    lua_State* L = s.core->L;
    for (const auto& module : s.assembly->modules) {
        lua_getglobal(L, "require");
        lua_pushstring(L, module.name.c_str());
        Call(L, 1, 0);
    }
}

// Swaps the stored sources and symbols only: it compiles and runs nothing, and leaves
// package.preload and package.loaded alone.
void ScriptDomain::ReplaceAssembly(ScriptAssembly assembly, ScriptSymbols symbols) {
    auto& s = State();
    s.assembly = std::make_unique<ScriptAssembly>(std::move(assembly));
    s.symbols = std::make_unique<ScriptSymbols>(std::move(symbols));
    s.loaded = true;
}

bool ScriptDomain::IsAssemblyLoaded() {
    return s_state.Exists() && s_state.Get().loaded;
}

const ScriptAssembly* ScriptDomain::Assembly() {
    return s_state.Exists() ? s_state.Get().assembly.get() : nullptr;
}

const ScriptSymbols* ScriptDomain::Symbols() {
    return s_state.Exists() ? s_state.Get().symbols.get() : nullptr;
}

void ScriptDomain::Call(lua_State* L, int nargs, int nresults) {
    auto& s = State();
    if (std::this_thread::get_id() != s.core->mainThread) {
        throw std::logic_error("script code called off the script domain's main thread");
    }
    // With 5 values on the stack and 2 arguments the function is at 3. The handler is inserted
    // there and the function moves to 4; removing the handler afterwards puts the first result, or
    // the error, at 3.
    const int base = lua_gettop(L) - nargs;  // index of the function
    lua_pushcfunction(L, ErrorObject::MessageHandler);
    lua_insert(L, base);
    int status;
    {
        DepthGuard guard(s);
        // The check has to happen inside the guard's scope, because the outermost DepthGuard
        // clears tripped when it is destroyed.
        status = FailIfTripped(L, s, lua_pcall(L, nargs, nresults, base), base);
    }
    lua_remove(L, base);
    if (status != LUA_OK) {
        // Converted while the error is still on the stack, then popped, so the caller gets its
        // stack back without function, arguments or error.
        auto error = ErrorObject::ToException(L, -1);
        lua_pop(L, 1);
        std::rethrow_exception(error);
    }
}

bool ScriptDomain::CallLogged(lua_State* L, int nargs, int nresults, std::string_view where) {
    // Taken before the call, while the arguments can still be counted: the height below the
    // function. Restoring it also drops the function and arguments that Call leaves behind when it
    // throws for the wrong thread.
    const int base = lua_gettop(L) - nargs - 1;
    try {
        Call(L, nargs, nresults);
        return true;
    } catch (const ScriptException& e) {
        Engine::Debug::LogError(std::string(where) + ": " + e.ToString());
    } catch (const std::exception& e) {
        Engine::Debug::LogError(std::string(where) + ": " + e.what());
    }
    lua_settop(L, base < 0 ? 0 : base);
    return false;
}

// For callers that have already pushed the message handler below the function. Success leaves just
// the results; failure removes the handler too, so the stack ends below everything the caller
// pushed.
bool ScriptDomain::CallWithHandler(lua_State* L, int nargs, int nresults, std::string_view where) {
    auto& s = State();
    const int handler = lua_gettop(L) - nargs - 1;
    if (std::this_thread::get_id() != s.core->mainThread) {
        lua_settop(L, handler - 1);
        Engine::Debug::LogError(std::string(where) + ": called off the script domain's main thread");
        return false;
    }
    int status;
    {
        DepthGuard guard(s);
        status = FailIfTripped(L, s, lua_pcall(L, nargs, nresults, handler), handler);
    }
    if (status == LUA_OK) {
        lua_remove(L, handler);
        return true;
    }
    try {
        std::rethrow_exception(ErrorObject::ToException(L, -1));
    } catch (const ScriptException& e) {
        Engine::Debug::LogError(std::string(where) + ": " + e.ToString());
    }
    lua_settop(L, handler - 1);
    return false;
}

bool ScriptDomain::CallCallback(lua_State* L, int top, int nargs, int nresults, std::string_view where) {
    // Uses the state reached from L instead of State(), so it also works while the domain is
    // closing. The caller must have checked the thread already.
    auto& s = StateOf(L);
    const int handler = top + 1;
    int status;
    {
        DepthGuard guard(s);
        status = FailIfTripped(L, s, lua_pcall(L, nargs, nresults, handler), handler);
    }
    if (status == LUA_OK) {
        // The handler stays at top + 1 with the results above it; the caller reads them and then
        // resets the stack to top.
        return true;
    }
    try {
        std::rethrow_exception(ErrorObject::ToException(L, -1));
    } catch (const ScriptException& e) {
        Engine::Debug::LogError(std::string(where) + ": " + e.ToString());
    }
    lua_settop(L, handler);
    return false;
}

int ScriptDomain::Resume(lua_State* co, int nargs, int& nresults, std::exception_ptr& error) {
    auto& s = State();
    CheckThread();
    // A coroutine keeps the hook it was created with: give it the state's current one (the
    // guard's budget and the debugger's line events).
    lua_State* L = s.core->L;
    if (lua_gethook(co) != lua_gethook(L) || lua_gethookmask(co) != lua_gethookmask(L)) {
        lua_sethook(co, lua_gethook(L), lua_gethookmask(L), lua_gethookcount(L));
    }
    int status;
    {
        DepthGuard guard(s);
        status = lua_resume(co, L, nargs, &nresults);
        if ((status == LUA_OK || status == LUA_YIELD) && s.tripped) {
            // Ran out inside a finaliser or a nested callback: the routine ends here.
            lua_resetthread(co);
            lua_settop(co, 0);
            PushLimitMessage(co, s);
            status = LUA_ERRRUN;
        }
    }
    if (status != LUA_OK && status != LUA_YIELD) {
        // The coroutine is dead; its stack still holds the frames for the traceback.
        std::string message;
        if (ErrorObject::Is(co, -1)) {
            error = ErrorObject::ToException(co, -1);
            lua_getfield(co, -1, "StackTrace");
            const bool empty = !lua_isstring(co, -1) || lua_rawlen(co, -1) == 0;
            lua_pop(co, 1);
            // An error object that already carries a trace is reported as it is. Otherwise its
            // message is read so that an exception with a trace can be built below.
            if (!empty) {
                return status;
            }
            lua_getfield(co, -1, "Message");
            message = lua_isstring(co, -1) ? lua_tostring(co, -1) : "script error";
            lua_pop(co, 1);
        } else {
            size_t n = 0;
            // Turns any error value into text, so a script that raises a table or nil still
            // produces a message.
            const char* m = luaL_tolstring(co, -1, &n);
            message.assign(m, n);
            lua_pop(co, 1);
        }
        // lua_resume takes no message handler, so the trace is collected here, from level 0 of the
        // dead coroutine. It is built on the main state's stack, leaving the coroutine's own stack
        // alone.
        luaL_traceback(s.core->L, co, nullptr, 0);
        std::string trace = lua_tostring(s.core->L, -1);
        lua_pop(s.core->L, 1);
        std::exception_ptr inner;
        if (error) {
            try {
                // An exception_ptr cannot be inspected directly, so it is rethrown to get at the
                // inner exception, which the replacement carries on.
                std::rethrow_exception(error);
            } catch (const ScriptException& e) {
                inner = e.InnerException();
            } catch (...) {
            }
        }
        error = std::make_exception_ptr(ScriptException(message, trace, inner));
    }
    return status;
}

namespace Sandbox {

bool GuardTripped(lua_State* L) {
    return StateOf(L).tripped;
}

void RaiseGuard(lua_State* L) {
    RaiseLimit(L, StateOf(L));
}

// The same alignment as in Resume, for code that has only a Lua thread at hand. main is null while
// Open is still installing the libraries, and then nothing is changed.
void SyncHook(lua_State* L, lua_State* co) {
    lua_State* main = StateOf(L).core->L;
    if (main && (lua_gethook(co) != lua_gethook(main) || lua_gethookmask(co) != lua_gethookmask(main))) {
        lua_sethook(co, lua_gethook(main), lua_gethookmask(main), lua_gethookcount(main));
    }
}

// Does the same counting as DepthGuard for code outside this file, which cannot name DomainState;
// hence the cast. The state is remembered, so the destructor balances the depth without needing L.
ScriptEntry::ScriptEntry(lua_State* L) : m_state(&StateOf(L)) {
    auto& s = *static_cast<DomainState*>(m_state);
    if (s.depth++ == 0) {
        s.used = 0;
        s.tripped = false;
    }
}

ScriptEntry::~ScriptEntry() {
    auto& s = *static_cast<DomainState*>(m_state);
    if (--s.depth == 0) {
        s.used = 0;
        s.tripped = false;
    }
}

}  // namespace Sandbox

}  // namespace Script
