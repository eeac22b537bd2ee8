#pragma once
// SpscQueue<T, Capacity>: a fixed-size, lock-free queue for exactly one producer thread and one
// consumer thread (the main thread hands mixer commands to the audio thread through it).
//
// TryPush fails when the queue is full and TryPop when it is empty; neither blocks, locks or
// allocates, so the audio thread can drain it inside its render call. Capacity is a power of
// two; one slot stays unused to tell full from empty. T must be trivially copyable.
#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace Engine {

template <class T, std::size_t Capacity>
class SpscQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity is a power of two");
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // Producer thread only.
    bool TryPush(const T& item) {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        const std::size_t next = (head + 1) & (Capacity - 1);
        if (next == m_tail.load(std::memory_order_acquire)) {
            return false;
        }
        m_items[head] = item;
        m_head.store(next, std::memory_order_release);
        return true;
    }
    // Consumer thread only.
    bool TryPop(T& item) {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire)) {
            return false;
        }
        item = m_items[tail];
        m_tail.store((tail + 1) & (Capacity - 1), std::memory_order_release);
        return true;
    }

private:
    alignas(64) std::atomic<std::size_t> m_head{0};  // written by the producer
    alignas(64) std::atomic<std::size_t> m_tail{0};  // written by the consumer
    std::array<T, Capacity> m_items{};
};

}  // namespace Engine
