#pragma once
// HookList<Args...>: a multicast callback list that any thread may join or leave while the
// main thread raises it.
//
//   Engine::HookList<bool> onPause;
//   Engine::HookHandle h = onPause.Add([](bool paused) { ... });   // any thread
//   onPause.Raise(true);                                          // main thread
//   onPause.Remove(h);
//
// Every entry carries an identity key. Add(fn) gives the callback a fresh key and returns it;
// Add(key, fn) joins under a key the caller already holds (so one callback identity may join
// twice and then runs twice). Remove(key) removes the LAST entry with that key.
//
// The list is copy-on-write: Add/Remove build a new list and install it with a
// compare-and-swap that retries until it succeeds, so a list is never torn. Raise() calls the
// list as it was when the raise began; callbacks joining or leaving during a raise take effect
// from the next raise. An exception thrown by a callback stops that raise and propagates.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Engine {

using HookHandle = std::uint64_t;

namespace Detail {
HookHandle NextHookHandle();  // unique for the whole process, never 0

// A shared_ptr slot with atomic load and compare-and-swap. (The library's atomic<shared_ptr>
// is not understood by ThreadSanitizer in this toolchain; a tiny mutex held only for a
// pointer copy gives the same semantics.)
template <class T>
class SharedSlot {
public:
    std::shared_ptr<const T> Load() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    bool CompareExchange(const std::shared_ptr<const T>& expected, std::shared_ptr<const T> desired) {
        std::lock_guard lock(m_mutex);
        if (m_value != expected) return false;
        m_value = std::move(desired);
        return true;
    }
    void Store(std::shared_ptr<const T> value) {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const T> m_value;
};
}  // namespace Detail

template <class... Args>
class HookList {
public:
    using Callback = std::function<void(Args...)>;
    struct Entry {
        HookHandle key;
        Callback callback;
    };
    using List = std::vector<Entry>;

    HookHandle Add(Callback callback) { return Add(Detail::NextHookHandle(), std::move(callback)); }
    HookHandle Add(HookHandle key, Callback callback) {
        if (!callback) return 0;
        Update([&](List& list) {
            list.push_back(Entry{key, callback});
            return true;
        });
        return key;
    }
    // Removes the last entry joined under key; false when there is none.
    bool Remove(HookHandle key) {
        return Update([&](List& list) {
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                if (it->key == key) {
                    list.erase(std::next(it).base());
                    return true;
                }
            }
            return false;
        });
    }
    void Clear() { m_list.Store(nullptr); }

    void Raise(Args... args) const {
        const auto snapshot = m_list.Load();
        if (!snapshot) return;
        for (const Entry& entry : *snapshot)
            entry.callback(args...);
    }
    std::size_t Count() const {
        const auto snapshot = m_list.Load();
        return snapshot ? snapshot->size() : 0;
    }
    bool Empty() const { return Count() == 0; }

private:
    // Copy, edit, swap in; retried while another thread got there first.
    template <class Edit>
    bool Update(Edit&& edit) {
        for (;;) {
            auto current = m_list.Load();
            auto next = std::make_shared<List>(current ? *current : List{});
            if (!edit(*next)) return false;
            std::shared_ptr<const List> replacement;
            if (!next->empty()) replacement = std::move(next);
            if (m_list.CompareExchange(current, std::move(replacement))) return true;
        }
    }

    Detail::SharedSlot<List> m_list;
};

}  // namespace Engine
