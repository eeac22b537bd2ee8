#pragma once
// HandOffQueue<T>: items that any thread hands to the main thread, taken there all at once.
//
//   Engine::HandOffQueue<std::function<void()>> queue;
//   queue.Post(work);                              // any thread
//   std::vector<std::function<void()>> batch;
//   if (queue.TakeAll(batch)) for (auto& w : batch) w();   // main thread, once a frame
//
// Posting takes one lock for the push; TakeAll swaps the whole pending container out under
// the lock (two buffers, nothing copied) and returns without locking when nothing waits. An
// item posted while TakeAll runs is taken by the next call. The engine's posted work
// (Runtime::PostToMainThread), the package system's completions and the developer tool's
// browser events all cross threads through one of these.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace Engine {

template <class T, class Container = std::vector<T>>
class HandOffQueue {
public:
    void Post(T item) {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
        m_pending.store(m_items.size(), std::memory_order_release);
    }
    // Replaces out's contents with every item posted since the last call, in posting order;
    // false (out untouched) when there were none.
    bool TakeAll(Container& out) {
        if (m_pending.load(std::memory_order_acquire) == 0) return false;
        out.clear();
        std::lock_guard lock(m_mutex);
        std::swap(m_items, out);
        m_pending.store(0, std::memory_order_release);
        return !out.empty();
    }
    void Clear() {
        Container dropped;
        std::lock_guard lock(m_mutex);
        std::swap(m_items, dropped);
        m_pending.store(0, std::memory_order_release);
    }
    std::size_t Pending() const { return m_pending.load(std::memory_order_acquire); }

private:
    std::mutex m_mutex;  // guards m_items (any thread posts, the main thread takes)
    Container m_items;
    std::atomic<std::size_t> m_pending{0};
};

}  // namespace Engine
