#pragma once
// EventListener: a callback for EventManager with an identity, so that it can be found again
// to unsubscribe. Copies share the identity; two listeners made separately never compare
// equal, even from the same function.
//
//   Core::EventListener onProgress{[this](const Core::IEventMessage& m) { ... }};
//   Core::EventManager::AddListener<PatchProgress>(onProgress);
//   Core::EventManager::RemoveListener<PatchProgress>(onProgress);
#include <cstdint>
#include <functional>
#include <memory>

#include "core/IEventMessage.h"

namespace Core {

class EventListener {
public:
    using Callback = std::function<void(const IEventMessage&)>;

    EventListener() = default;
    EventListener(Callback callback)  // NOLINT(google-explicit-constructor): reads like a delegate
        : m_callback(callback ? std::make_shared<const Callback>(std::move(callback)) : nullptr) {}

    // A listener for messages of type T only (others are ignored), taking the message as T.
    template <class T, class Fn>
    static EventListener For(Fn&& fn) {
        return EventListener([fn = std::forward<Fn>(fn)](const IEventMessage& message) {
            if (const T* typed = dynamic_cast<const T*>(&message)) fn(*typed);
        });
    }

    explicit operator bool() const { return m_callback != nullptr; }
    bool operator==(const EventListener& other) const { return m_callback == other.m_callback; }
    void operator()(const IEventMessage& message) const { (*m_callback)(message); }

    // Keeps the callback alive while it runs, even if it unsubscribes itself.
    std::shared_ptr<const Callback> Shared() const { return m_callback; }

private:
    std::shared_ptr<const Callback> m_callback;
};

}  // namespace Core
