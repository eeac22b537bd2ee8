#pragma once
// Async::Task<T>: C++20 coroutines for main-thread asynchronous steps.
//
//   Async::Task<int> LoadCount() {
//       co_await Async::NextFrame();            // resumes in the next frame
//       co_await Async::Delay(0.5f);            // half a second of scaled game time
//       int n = co_await OtherTask();           // failures of OtherTask are rethrown here
//       co_return n;
//   }
//
// Tasks start at once (a call runs up to its first wait) and run on the main thread; every
// wait resumes in the Resume stage of a later frame. A task's failure propagates to whoever awaits
// it; a failed task that nobody ever awaited logs "Unobserved task failure" when its last
// reference goes. TaskCompletionSource bridges callbacks (from any thread) to tasks: the
// awaiting coroutine always resumes on the main thread. Destroying the process state
// (Runtime::ResetForTests) destroys the coroutines still waiting.
#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace Async {

namespace Detail {
void ReportUnobserved(const std::exception_ptr& error);
bool OnMainThread();
void PostToMainThread(std::function<void()> work);  // any thread

struct StateBase {
    bool done = false;
    bool observed = false;
    std::exception_ptr error;
    std::coroutine_handle<> continuation;
    std::vector<std::function<void()>> callbacks;

    StateBase() = default;
    StateBase(const StateBase&) = delete;
    ~StateBase() {
        if (error && !observed) ReportUnobserved(error);
        // A continuation still waiting here can never resume: release its frame.
        if (auto c = std::exchange(continuation, {})) c.destroy();
    }
    // Marks completion and hands back the coroutine to resume (or null).
    std::coroutine_handle<> Complete() {
        done = true;
        auto cbs = std::move(callbacks);
        callbacks.clear();
        for (auto& cb : cbs)
            cb();
        return std::exchange(continuation, {});
    }
};

template <class T>
struct State : StateBase {
    std::optional<T> value;
};
template <>
struct State<void> : StateBase {};
}  // namespace Detail

template <class T = void>
class Task;

namespace Detail {
template <class T>
struct PromiseBase {
    std::shared_ptr<State<T>> state = std::make_shared<State<T>>();

    PromiseBase() = default;
    PromiseBase(const PromiseBase&) = delete;
    // A frame destroyed before it finished (process reset) releases whoever waited on it.
    ~PromiseBase() {
        if (!state->done)
            if (auto c = std::exchange(state->continuation, {})) c.destroy();
    }

    std::suspend_never initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            auto s = h.promise().state;  // keep the state past the frame
            auto next = s->Complete();
            h.destroy();
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() { state->error = std::current_exception(); }
};
}  // namespace Detail

namespace Detail {
// What Task<T> and Task<void> share: completion state, failure access, awaiting.
template <class T>
class TaskCommon {
public:
    bool IsValid() const { return m_state != nullptr; }
    bool IsCompleted() const { return m_state && m_state->done; }
    bool IsFaulted() const { return m_state && m_state->done && m_state->error; }
    std::exception_ptr Exception() const {
        if (!m_state) return nullptr;
        m_state->observed = true;
        return m_state->error;
    }
    // Runs callback on completion (at once when already completed). Does not observe failures.
    void OnCompleted(std::function<void()> callback) const {
        if (m_state->done)
            callback();
        else
            m_state->callbacks.push_back(std::move(callback));
    }

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> awaiting) const { m_state->continuation = awaiting; }

protected:
    TaskCommon() = default;
    explicit TaskCommon(std::shared_ptr<State<T>> state) : m_state(std::move(state)) {}
    // Marks the failure as seen and rethrows it.
    void ObserveFailure() const {
        m_state->observed = true;
        if (m_state->error) std::rethrow_exception(m_state->error);
    }
    std::shared_ptr<State<T>> m_state;
};
}  // namespace Detail

template <class T>
class Task : public Detail::TaskCommon<T> {
public:
    struct promise_type : Detail::PromiseBase<T> {
        Task get_return_object() { return Task(this->state); }
        template <class U>
        void return_value(U&& v) {
            this->state->value.emplace(std::forward<U>(v));
        }
    };

    Task() = default;
    explicit Task(std::shared_ptr<Detail::State<T>> state) : Detail::TaskCommon<T>(std::move(state)) {}

    // The value of a completed task; rethrows its failure.
    T& Result() const {
        this->ObserveFailure();
        return *this->m_state->value;
    }
    T await_resume() const {
        this->ObserveFailure();
        return std::move(*this->m_state->value);
    }
};

template <>
class Task<void> : public Detail::TaskCommon<void> {
public:
    struct promise_type : Detail::PromiseBase<void> {
        Task get_return_object() { return Task(this->state); }
        void return_void() {}
    };

    Task() = default;
    explicit Task(std::shared_ptr<Detail::State<void>> state) : TaskCommon(std::move(state)) {}

    void Result() const { ObserveFailure(); }
    void await_resume() const { ObserveFailure(); }

    // A task that has already completed.
    static Task CompletedTask() {
        auto state = std::make_shared<Detail::State<void>>();
        state->done = true;
        return Task(state);
    }
};

template <class T>
Task<T> FromResult(T value) {
    auto state = std::make_shared<Detail::State<T>>();
    state->value.emplace(std::move(value));
    state->done = true;
    return Task<T>(state);
}

// A task completed by hand. SetResult/SetException may be called from any thread, once; later
// calls return false. The awaiting coroutine resumes on the main thread.
template <class T = void>
class TaskCompletionSource {
public:
    TaskCompletionSource()
        : m_state(std::make_shared<Detail::State<T>>()),
          m_claimed(std::make_shared<std::atomic<bool>>(false)) {}

    Task<T> GetTask() const { return Task<T>(m_state); }

    template <class... U>
    bool SetResult(U&&... value) {
        if (m_claimed->exchange(true)) return false;
        auto state = m_state;
        if constexpr (!std::is_void_v<T>) {
            auto work = [state, v = T(std::forward<U>(value)...)]() mutable {
                state->value.emplace(std::move(v));
                Finish(state);
            };
            Dispatch(std::move(work));
        } else {
            Dispatch([state] { Finish(state); });
        }
        return true;
    }
    bool SetException(const std::exception_ptr& error) {
        if (m_claimed->exchange(true)) return false;
        auto state = m_state;
        Dispatch([state, error] {
            state->error = error;
            Finish(state);
        });
        return true;
    }

private:
    static void Finish(const std::shared_ptr<Detail::State<T>>& state) {
        if (auto next = state->Complete()) next.resume();
    }
    template <class F>
    static void Dispatch(F&& work) {
        if (Detail::OnMainThread())
            work();
        else
            Detail::PostToMainThread(std::function<void()>(std::forward<F>(work)));
    }
    std::shared_ptr<Detail::State<T>> m_state;
    std::shared_ptr<std::atomic<bool>> m_claimed;
};

}  // namespace Async
