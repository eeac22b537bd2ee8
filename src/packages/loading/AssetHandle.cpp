/*
 * Completes and releases the shared state behind asset handles. Finish marks it done, runs the
 * callbacks, then resumes waiting coroutines. ReleaseHold gives the counted reference back once,
 * whether called by Release or the destructor.
 */
#include "packages/loading/AssetHandle.h"

namespace Packages {

HandleState::~HandleState() {
    ReleaseHold();
}

void HandleState::Finish() {
    done = true;
    // Both lists are moved out before running, so a callback or coroutine that touches the state
    // cannot disturb the loop. With done already set, a late OnDone runs at once.
    auto callbacks = std::move(onDone);
    for (auto& cb : callbacks)
        cb();
    auto w = std::move(waiters);
    for (auto h : w)
        h.resume();
}

void HandleState::ReleaseHold() {
    if (released) return;
    // Set before onRelease runs, so a nested call returns early and the reference is not dropped
    // twice.
    released = true;
    if (counted && onRelease) onRelease(*this);
    counted = false;
    asset.reset();
}

const std::string& AssetHandle::LastError() const {
    static const std::string kNone;
    return m_state ? m_state->error : kNone;
}

const std::string& AssetHandle::Location() const {
    static const std::string kNone;
    return m_state ? m_state->location : kNone;
}

void AssetHandle::OnDone(std::function<void()> callback) const {
    if (!m_state || m_state->done) {
        callback();
    } else {
        m_state->onDone.push_back(std::move(callback));
    }
}

void AssetHandle::Release() {
    if (m_state) m_state->ReleaseHold();
}

}  // namespace Packages
