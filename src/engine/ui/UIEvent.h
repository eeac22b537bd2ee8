#pragma once
// UIEvent<Args...>: the listener list of a UI control (a button's click, a slider's change).
// Listeners run in the order added; listeners added while it is invoked wait for the next call.
#include <functional>
#include <vector>

namespace Engine {

template <class... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;
    int AddListener(Listener listener) {
        m_listeners.push_back({m_nextId, std::move(listener)});
        return m_nextId++;
    }
    void RemoveListener(int id) {
        std::erase_if(m_listeners, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAllListeners() { m_listeners.clear(); }
    int ListenerCount() const { return static_cast<int>(m_listeners.size()); }
    void Invoke(Args... args) {
        const auto snapshot = m_listeners;
        for (const auto& entry : snapshot)
            entry.fn(args...);
    }

private:
    struct Entry {
        int id;
        Listener fn;
    };
    std::vector<Entry> m_listeners;
    int m_nextId = 1;
};

}  // namespace Engine
