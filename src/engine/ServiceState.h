#pragma once
// ServiceState<T>: the one place where a static service keeps its state.
//
//   struct TimerState { ... };
//   Engine::ServiceState<TimerState> s_state;   // at namespace scope in the service's .cpp
//   s_state.Get().timers.push_back(...);        // created on first use
//
// Runtime::ResetForTests() destroys every created state (newest first); the next Get()
// creates a fresh one, so tests start from a clean process whatever ran before them.
// Get() is safe from any thread; Reset only runs while no other thread uses the service.
#include <atomic>
#include <mutex>

namespace Engine {

class ServiceStateBase {
public:
    virtual void Reset() = 0;

protected:
    ~ServiceStateBase() = default;
    static void Register(ServiceStateBase* state);
};

template <class T>
class ServiceState final : public ServiceStateBase {
public:
    T& Get() {
        T* state = m_state.load(std::memory_order_acquire);
        if (state) return *state;
        std::lock_guard lock(m_createMutex);
        state = m_state.load(std::memory_order_relaxed);
        if (!state) {
            state = new T();
            m_state.store(state, std::memory_order_release);
            if (!m_registered) {
                m_registered = true;
                Register(this);
            }
        }
        return *state;
    }
    bool Exists() const { return m_state.load(std::memory_order_acquire) != nullptr; }
    void Reset() override { delete m_state.exchange(nullptr, std::memory_order_acq_rel); }

private:
    std::atomic<T*> m_state{nullptr};
    std::mutex m_createMutex;
    bool m_registered = false;
};

}  // namespace Engine
