#pragma once
// Stepped routines started on a behaviour (Behaviour::StartCoroutine).
//
//   Engine::Routine Blink(Engine::GameObject* go) {
//       for (;;) { go->SetActive(!go->activeSelf()); co_yield Engine::WaitForSeconds{0.5f}; }
//   }
//   Coroutine c = behaviour->StartCoroutine(Blink(go));   // runs to its first yield at once
//
// Yield WaitForNextFrame (or nullptr), WaitForSeconds (game time), WaitForSecondsRealtime,
// WaitForEndOfFrame, WaitUntil, or a Coroutine handle (waits until that routine ends).
// Routines resume on the main thread in the Resume stage (EndOfFrame waits in the EndOfFrame
// stage). A routine stops when it returns, when stopped through its handle, or when its
// behaviour's object is deactivated or destroyed. Do not capture by reference in a coroutine
// lambda: pass what the routine needs as parameters.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

namespace Engine {

class Behaviour;

struct WaitForNextFrame {};
struct WaitForSeconds {
    float seconds = 0;
};
struct WaitForSecondsRealtime {
    float seconds = 0;
};
struct WaitForEndOfFrame {};
struct WaitUntil {
    std::function<bool()> predicate;
};

struct RoutineState;

// Handle of a started routine; empty when the start failed. Cheap to copy.
class Coroutine {
public:
    Coroutine() = default;
    explicit Coroutine(std::weak_ptr<RoutineState> state) : m_state(std::move(state)) {}
    bool IsRunning() const;
    const std::weak_ptr<RoutineState>& State() const { return m_state; }

private:
    std::weak_ptr<RoutineState> m_state;
};

using WaitInstruction = std::variant<WaitForNextFrame, WaitForSeconds, WaitForSecondsRealtime,
                                     WaitForEndOfFrame, WaitUntil, Coroutine>;

class Routine {
public:
    struct promise_type {
        WaitInstruction wait;
        std::exception_ptr error;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        std::suspend_always yield_value(WaitInstruction instruction) {
            wait = std::move(instruction);
            return {};
        }
        std::suspend_always yield_value(std::nullptr_t) {
            wait = WaitForNextFrame{};
            return {};
        }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (m_handle) m_handle.destroy();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    ~Routine() {
        if (m_handle) m_handle.destroy();
    }
    std::coroutine_handle<promise_type> Release() { return std::exchange(m_handle, {}); }

private:
    explicit Routine(std::coroutine_handle<promise_type> handle) : m_handle(handle) {}
    std::coroutine_handle<promise_type> m_handle;
};

}  // namespace Engine
