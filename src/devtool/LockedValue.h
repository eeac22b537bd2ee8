#pragma once
// LockedValue<T>: a value read and replaced under its own mutex, for settings that one thread
// sets and another reads (the evaluation processors: set on the main thread, called on the
// server thread). Get returns a copy, so the caller uses it without holding the lock.
#include <mutex>
#include <utility>

namespace QOV::DevTool {

template <class T>
class LockedValue {
public:
    LockedValue() = default;
    explicit LockedValue(T value) : m_value(std::move(value)) {}
    T Get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void Set(T value) {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

}  // namespace QOV::DevTool
