/*
 * Fills recycled slots in one vector under the lock and trades it for the main thread's vector
 * when a batch is taken, with m_fillCount rather than the vector's size marking which slots are
 * live.
 */
#include "network/ReceiveQueue.h"

namespace Network {

NetMessage& ReceiveQueue::NextSlotLocked() {
    // Slots past m_fillCount hold old messages whose storage is reused; the vector grows only when
    // none is left.
    if (m_fillCount == m_filling.size()) m_filling.emplace_back();
    return m_filling[m_fillCount++];
}

void ReceiveQueue::PushBytes(std::span<const std::uint8_t> body) {
    std::lock_guard lock(m_mutex);
    NetMessage& slot = NextSlotLocked();
    if (auto* bytes = std::get_if<Bytes>(&slot)) {
        bytes->assign(body.begin(), body.end());
    } else {
        slot.emplace<Bytes>(body.begin(), body.end());
    }
}

void ReceiveQueue::PushEnvelope(JProtocol& scratch) {
    std::lock_guard lock(m_mutex);
    NetMessage& slot = NextSlotLocked();
    if (auto* envelope = std::get_if<JProtocol>(&slot)) {
        std::swap(*envelope, scratch);
    } else {
        slot.emplace<JProtocol>(std::move(scratch));
    }
}

bool ReceiveQueue::TakeBatch() {
    // Trimmed before locking, so freeing surplus slots never holds up the worker.
    if (m_draining.size() > MAX_KEPT_SLOTS) m_draining.resize(MAX_KEPT_SLOTS);
    std::lock_guard lock(m_mutex);
    if (m_fillCount == 0) return false;
    std::swap(m_filling, m_draining);
    m_drainCount = m_fillCount;
    m_fillCount = 0;
    return true;
}

std::size_t ReceiveQueue::Count() const {
    std::lock_guard lock(m_mutex);
    return m_fillCount;
}

void ReceiveQueue::Clear() {
    std::lock_guard lock(m_mutex);
    m_fillCount = 0;
    m_clears.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace Network
