#pragma once
// ReceiveQueue: received messages on their way from a socket worker to the main thread, handed
// over in batches with their storage recycled.
//
// The worker appends (PushBytes for opaque bodies, PushEnvelope for parsed envelopes) under a
// short lock; the main thread takes the whole batch at once (Deliver) by swapping two vectors,
// walks it without the lock, and the next swap gives those slots back to the worker. A slot
// keeps its strings' and byte arrays' capacity, so once the batches have reached their usual
// size a message costs no allocation on either thread. Clear (a close) drops what is queued
// and stops a Deliver in progress after the message being handled.
//
// Threads: Push* from the receive worker (one at a time: the client lock serialises them);
// Deliver, Clear and Count from the main thread (Count and Clear also from any thread).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "network/NetMessage.h"

namespace Network {

class ReceiveQueue {
public:
    // Slots kept between batches; a batch that was larger gives the rest back to the heap.
    static constexpr std::size_t MAX_KEPT_SLOTS = 256;

    void PushBytes(std::span<const std::uint8_t> body);
    // Moves scratch into the queue; scratch gets a recycled envelope's storage in return.
    void PushEnvelope(JProtocol& scratch);

    // Calls fn(const NetMessage&) for every queued message, in arrival order, including those
    // that arrive meanwhile; returns how many. fn may close the client (Clear): delivery stops.
    template <class Fn>
    std::size_t Deliver(Fn&& fn) {
        std::size_t delivered = 0;
        const std::uint64_t clears = m_clears.load(std::memory_order_acquire);
        while (TakeBatch()) {
            for (std::size_t k = 0; k < m_drainCount; ++k) {
                ++delivered;
                fn(static_cast<const NetMessage&>(m_draining[k]));
                if (m_clears.load(std::memory_order_acquire) != clears) {
                    m_drainCount = 0;
                    return delivered;
                }
            }
            m_drainCount = 0;
        }
        return delivered;
    }

    std::size_t Count() const;
    void Clear();

private:
    // Main thread: swaps the worker's batch in; false when it was empty.
    bool TakeBatch();
    NetMessage& NextSlotLocked();

    mutable std::mutex m_mutex;
    std::vector<NetMessage> m_filling;   // under m_mutex: the worker's batch
    std::size_t m_fillCount = 0;         // under m_mutex
    std::vector<NetMessage> m_draining;  // main thread: the batch being delivered
    std::size_t m_drainCount = 0;        // main thread
    std::atomic<std::uint64_t> m_clears{0};
};

}  // namespace Network
