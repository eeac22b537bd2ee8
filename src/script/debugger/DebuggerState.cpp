/*
 * Keeps one debugging session consistent between two threads. Changes to the client, breakpoints,
 * pause and step lock m_mutex, edit the fields, let ChangedLocked() publish a new version and
 * mask, and finish in Notify(). A stop runs from BeginStop() through WaitRequest() calls to
 * EndStop(), while EnqueueIfStopped() feeds the queue from the other side. Ending the session
 * wakes the waiter, but m_stopped stays set until EndStop().
 */
#include "script/debugger/DebuggerState.h"

#include <lua.hpp>

namespace Script {

// The version moves even when the mask does not, because a View also copies breakpoints and the
// source root. exchange() yields the old mask: adding a second breakpoint finds LUA_MASKLINE
// already there and returns an empty function, so the hook is not re-installed for nothing.
std::function<void()> DebuggerState::ChangedLocked() {
    m_version.fetch_add(1, std::memory_order_acq_rel);
    const bool needsLines =
        m_attached && (!m_breakpoints.Empty() || m_pause || m_step.mode != StepMode::None);
    const int mask = needsLines ? LUA_MASKLINE : 0;
    if (m_hookMask.exchange(mask, std::memory_order_acq_rel) == mask) {
        return {};
    }
    return m_listener;
}

// The listener argument is a copy made under the lock, so replacing m_listener meanwhile cannot
// destroy it during the call. Unlocking first lets the listener call locking methods of this class
// without deadlock.
void DebuggerState::Notify(std::unique_lock<std::mutex>& lock, const std::function<void()>& listener) {
    lock.unlock();
    if (listener) {
        listener();
    }
}

void DebuggerState::Attach(std::uint64_t client) {
    std::unique_lock lock(m_mutex);
    if (m_shutdown) {
        return;
    }
    m_attached = true;
    m_client = client;
    m_breakpoints.Clear();
    m_pause = false;
    m_step = {};
    m_sourceRoot.clear();
    Notify(lock, ChangedLocked());
}

void DebuggerState::Detach(std::uint64_t client) {
    std::unique_lock lock(m_mutex);
    // The id check makes a late Detach(1) harmless once client 2 has attached.
    if (!m_attached || m_client != client) {
        return;
    }
    EndSessionLocked();
    Notify(lock, ChangedLocked());
}

std::vector<bool> DebuggerState::SetBreakpoints(const std::string& sourcePath,
                                                const std::vector<int>& lines) {
    std::unique_lock lock(m_mutex);
    std::vector<bool> verified = m_breakpoints.Set(sourcePath, lines);
    Notify(lock, ChangedLocked());
    return verified;
}

void DebuggerState::SetSourceRoot(std::string root) {
    std::unique_lock lock(m_mutex);
    m_sourceRoot = std::move(root);
    Notify(lock, ChangedLocked());
}

void DebuggerState::RequestPause() {
    std::unique_lock lock(m_mutex);
    // A pause accepted while stopped would stay pending and stop the script again right after it
    // resumes.
    if (!m_attached || m_stopped) {
        return;
    }
    m_pause = true;
    Notify(lock, ChangedLocked());
}

bool DebuggerState::EnqueueIfStopped(std::uint64_t client, const DapRequest& request) {
    std::lock_guard lock(m_mutex);
    if (!m_stopped || !m_attached || m_client != client) {
        return false;
    }
    m_queue.push_back({client, request});
    m_wake.notify_all();
    return true;
}

bool DebuggerState::Stopped() const {
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

void DebuggerState::Shutdown() {
    std::unique_lock lock(m_mutex);
    m_shutdown = true;
    EndSessionLocked();
    Notify(lock, ChangedLocked());
}

void DebuggerState::Reopen() {
    std::lock_guard lock(m_mutex);
    m_shutdown = false;
}

void DebuggerState::SetMaskListener(std::function<void()> listener) {
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

void DebuggerState::Refresh(View& view) const {
    std::lock_guard lock(m_mutex);
    // Read under the lock that writers hold when they bump it, so the number matches the fields
    // copied below.
    view.version = m_version.load(std::memory_order_acquire);
    view.attached = m_attached;
    view.client = m_client;
    view.breakpoints = m_breakpoints;
    view.pause = m_pause;
    view.step = m_step;
    view.sourceRoot = m_sourceRoot;
}

bool DebuggerState::BeginStop(std::uint64_t client) {
    std::unique_lock lock(m_mutex);
    // The caller decides to stop from its View, which may be out of date, so the client is checked
    // again here.
    if (!m_attached || m_client != client || m_shutdown) {
        return false;
    }
    m_stopped = true;
    m_pause = false;
    m_step = {};
    m_queue.clear();
    Notify(lock, ChangedLocked());
    return true;
}

std::optional<QueuedRequest> DebuggerState::WaitRequest(std::uint64_t client) {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] { return !m_queue.empty() || !m_attached || m_client != client || m_shutdown; });
    // A finished session wins over requests still in the queue.
    if (!m_attached || m_client != client || m_shutdown) {
        return std::nullopt;
    }
    QueuedRequest request = std::move(m_queue.front());
    m_queue.pop_front();
    return request;
}

std::vector<QueuedRequest> DebuggerState::EndStop(const StepRequest& step) {
    std::unique_lock lock(m_mutex);
    m_stopped = false;
    if (m_attached && !m_shutdown) {
        m_step = step;
    }
    // Moving the elements out leaves their empty shells in the deque, hence the clear() after it.
    std::vector<QueuedRequest> leftover(std::make_move_iterator(m_queue.begin()),
                                        std::make_move_iterator(m_queue.end()));
    m_queue.clear();
    Notify(lock, ChangedLocked());
    return leftover;
}

// The client's session ends: no breakpoints, no pause or step, queued requests dropped, and a
// stopped script woken to run on.
void DebuggerState::EndSessionLocked() {
    m_attached = false;
    m_breakpoints.Clear();
    m_pause = false;
    m_step = {};
    m_queue.clear();
    m_wake.notify_all();
}

}  // namespace Script
