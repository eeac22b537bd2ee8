#pragma once
// DebuggerState: what the network thread and the main thread of the script debugger share.
//
// SHARED BY TWO THREADS, guarded by one mutex (m_mutex): the attached client, the breakpoint
// table, a pending pause, the step in progress, whether the main thread is stopped, and the
// queue of requests that need the lua_State while it is stopped. The network thread writes
// breakpoints, pause requests and client changes and queues requests; the main thread, which
// runs Lua, reads a copy (View) in its line hook, refreshed only when Version() moved, so the
// hook takes no lock on its fast path. While stopped, the main thread waits on m_wake for
// queued requests; a detach or Shutdown() wakes it so it resumes.
// HookMask() (an atomic) is the Lua hook mask the debugger needs now: LUA_MASKLINE while a
// client is attached and there is a breakpoint, a step or a pending pause; 0 otherwise. The
// listener set by SetMaskListener() is called, outside the lock, on whichever thread changed it.
// Test reset: a new DebugAdapterServer owns a new state.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "script/debugger/BreakpointTable.h"
#include "script/debugger/DapProtocol.h"

struct lua_State;

namespace Script {

enum class StepMode { None, In, Over, Out };

struct StepRequest {
    StepMode mode = StepMode::None;
    int depth = 0;                // stack depth where the step started
    lua_State* thread = nullptr;  // the coroutine it started in
};

struct QueuedRequest {
    std::uint64_t client = 0;
    DapRequest request;
};

class DebuggerState {
public:
    // The main thread's copy, taken by Refresh().
    struct View {
        std::uint64_t version = ~std::uint64_t{0};
        bool attached = false;
        std::uint64_t client = 0;
        BreakpointTable breakpoints;
        bool pause = false;
        StepRequest step;
        std::string sourceRoot;
    };

    // ---- network thread
    void Attach(std::uint64_t client);
    // Forgets breakpoints, pause and step of that client and wakes a stopped main thread.
    void Detach(std::uint64_t client);
    std::vector<bool> SetBreakpoints(const std::string& sourcePath, const std::vector<int>& lines);
    void SetSourceRoot(std::string root);
    void RequestPause();
    // Queues a request for the stopped main thread; false (nothing queued) when not stopped.
    bool EnqueueIfStopped(std::uint64_t client, const DapRequest& request);
    bool Stopped() const;

    // ---- any thread
    void Shutdown();  // detaches and releases a stopped main thread; Reopen() before a new start
    void Reopen();
    int HookMask() const { return m_hookMask.load(std::memory_order_acquire); }
    void SetMaskListener(std::function<void()> listener);

    // ---- main thread
    std::uint64_t Version() const { return m_version.load(std::memory_order_acquire); }
    void Refresh(View& view) const;
    // Enters the stopped state for that client (clears the pause and the step); false when the
    // client is gone.
    bool BeginStop(std::uint64_t client);
    // Blocks until a request for the client arrives; nullopt once it is gone or on Shutdown().
    std::optional<QueuedRequest> WaitRequest(std::uint64_t client);
    // Leaves the stopped state with the next step (mode None to just run) and returns what was
    // still queued, for the caller to answer.
    std::vector<QueuedRequest> EndStop(const StepRequest& step);

private:
    // Called with the lock held after a change: bumps the version, recomputes the mask and
    // returns the listener to call (after unlocking) when the mask changed.
    std::function<void()> ChangedLocked();
    void EndSessionLocked();  // with m_mutex held
    static void Notify(std::unique_lock<std::mutex>& lock, const std::function<void()>& listener);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex.
    bool m_attached = false;
    std::uint64_t m_client = 0;
    BreakpointTable m_breakpoints;
    bool m_pause = false;
    StepRequest m_step;
    std::string m_sourceRoot;
    bool m_stopped = false;
    bool m_shutdown = false;
    std::deque<QueuedRequest> m_queue;
    std::function<void()> m_listener;
    // Written under m_mutex, read without it.
    std::atomic<std::uint64_t> m_version{0};
    std::atomic<int> m_hookMask{0};
};

}  // namespace Script
