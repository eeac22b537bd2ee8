#pragma once
// AsyncOperation: what every package operation returns. It ends once with a status and, when
// it failed, an error text. Completion is observed on the main thread: poll IsDone() once a
// frame (a routine's WaitUntil), co_await the operation from an Async::Task, or register
// OnCompleted.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Packages {

enum class EOperationStatus { None, Processing, Succeed, Failed };

class AsyncOperation {
public:
    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;
    virtual ~AsyncOperation() = default;
    EOperationStatus Status() const { return m_status; }
    const std::string& Error() const { return m_error; }
    bool IsDone() const {
        return m_status == EOperationStatus::Succeed || m_status == EOperationStatus::Failed;
    }
    bool Succeeded() const { return m_status == EOperationStatus::Succeed; }
    // Runs at once when already done.
    void OnCompleted(std::function<void()> callback);

    // co_await *operation: resumes on the main thread when the operation ends. The awaiter
    // holds a pointer, so the awaited object is always the operation itself.
    struct Awaiter {
        AsyncOperation* operation;
        bool await_ready() const noexcept { return operation->IsDone(); }
        void await_suspend(std::coroutine_handle<> awaiting) { operation->m_waiters.push_back(awaiting); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() & { return Awaiter{this}; }

    // Main thread: ends the operation (later calls are ignored).
    void Complete(bool ok, std::string error = {});
    void SetProcessing() { m_status = EOperationStatus::Processing; }

private:
    EOperationStatus m_status = EOperationStatus::None;
    std::string m_error;
    std::vector<std::function<void()>> m_callbacks;
    std::vector<std::coroutine_handle<>> m_waiters;
};

class InitializationOperation final : public AsyncOperation {
public:
    // True when the initialisation failed because content failed its integrity check (bytes
    // that differ from their manifest): the caller must not start on it.
    bool ContentDamaged() const { return m_contentDamaged; }
    void SetContentDamaged() { m_contentDamaged = true; }

private:
    bool m_contentDamaged = false;
};

class UpdateStaticVersionOperation final : public AsyncOperation {
public:
    int32_t ResourceVersion() const { return m_version; }
    void SetResourceVersion(int32_t v) { m_version = v; }

private:
    int32_t m_version = 0;
};

class UpdateManifestOperation final : public AsyncOperation {};

}  // namespace Packages
