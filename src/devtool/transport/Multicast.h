#pragma once
// A list of handlers called in the order added. Handlers are identified by a key (usually the
// subscriber's address), so subscribing the same key again replaces the earlier handler.
// Thread-safe: handlers may be added and removed on one thread while another invokes the list;
// an invocation calls the handlers present when it started.

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace QOV::DevTool {

template <typename... Args>
class Multicast {
public:
    using Handler = std::function<void(Args...)>;

    void Add(const void* key, Handler handler) {
        std::lock_guard lock(m_lock);
        RemoveLocked(key);
        m_handlers.emplace_back(key, std::move(handler));
    }
    void Remove(const void* key) {
        std::lock_guard lock(m_lock);
        RemoveLocked(key);
    }
    size_t Count() const {
        std::lock_guard lock(m_lock);
        return m_handlers.size();
    }
    void operator()(Args... args) const {
        std::vector<std::pair<const void*, Handler>> copy;
        {
            std::lock_guard lock(m_lock);
            copy = m_handlers;
        }
        for (auto& [key, handler] : copy)
            if (handler) handler(args...);
    }

private:
    void RemoveLocked(const void* key) {
        std::erase_if(m_handlers, [key](auto& h) { return h.first == key; });
    }
    mutable std::mutex m_lock;
    std::vector<std::pair<const void*, Handler>> m_handlers;
};

}  // namespace QOV::DevTool
