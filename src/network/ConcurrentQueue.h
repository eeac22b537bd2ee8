#pragma once
// A FIFO queue whose every operation is atomic: the receive and send queues of a client are
// filled and emptied from different threads.
#include <deque>
#include <mutex>
#include <optional>

namespace Network {

template <typename T>
class ConcurrentQueue {
public:
    void Enqueue(T value) {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(value));
    }
    std::optional<T> TryDequeue() {
        std::lock_guard lock(m_mutex);
        if (m_items.empty()) return std::nullopt;
        T value = std::move(m_items.front());
        m_items.pop_front();
        return value;
    }
    std::size_t Count() const {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_items.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<T> m_items;
};

}  // namespace Network
