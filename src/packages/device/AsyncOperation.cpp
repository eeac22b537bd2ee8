/*
 * Ends an operation once and wakes whoever waits for it: callbacks run first, in the order
 * registered, then suspended coroutines resume, all inside the Complete call.
 */
#include "packages/device/AsyncOperation.h"

namespace Packages {

void AsyncOperation::OnCompleted(std::function<void()> callback) {
    if (IsDone()) {
        callback();
    } else {
        m_callbacks.push_back(std::move(callback));
    }
}

void AsyncOperation::Complete(bool ok, std::string error) {
    if (IsDone()) return;
    m_status = ok ? EOperationStatus::Succeed : EOperationStatus::Failed;
    m_error = std::move(error);
    // Both lists move into locals first, so a callback may register another one or drop the
    // operation without disturbing these loops.
    auto callbacks = std::move(m_callbacks);
    auto waiters = std::move(m_waiters);
    for (auto& cb : callbacks)
        cb();
    for (auto h : waiters)
        h.resume();
}

}  // namespace Packages
