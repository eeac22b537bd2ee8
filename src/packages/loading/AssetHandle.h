#pragma once
// AssetHandle: a counted hold on one loaded asset. Copies share one hold; Release() drops it
// once (later calls do nothing), and so does the last copy going away. A handle from an
// asynchronous load reports IsDone() in a later frame than the one that started it; until
// then AssetObject() is null. A failed or empty load is done, valid, and holds no asset.
// Main thread only.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Asset.h"

namespace Packages {

struct HandleState {
    std::string location;
    std::shared_ptr<Engine::Asset> asset;
    std::string error;
    bool done = false;
    bool released = false;
    bool counted = false;  // holds one reference of the loaded-asset record
    uint64_t generation = 0;
    std::vector<std::coroutine_handle<>> waiters;
    std::vector<std::function<void()>> onDone;
    std::function<void(HandleState&)> onRelease;
    ~HandleState();
    void Finish();
    void ReleaseHold();
};

class AssetHandle {
public:
    AssetHandle() = default;
    explicit AssetHandle(std::shared_ptr<HandleState> state) : m_state(std::move(state)) {}

    bool IsValid() const { return m_state && !m_state->released; }
    bool IsDone() const { return m_state && m_state->done; }
    std::shared_ptr<Engine::Asset> AssetObject() const { return IsValid() ? m_state->asset : nullptr; }
    template <class T>
    std::shared_ptr<T> GetAsset() const {
        return std::dynamic_pointer_cast<T>(AssetObject());
    }
    const std::string& LastError() const;
    const std::string& Location() const;
    void Release();
    // Runs once the handle is done (at once when it already is). Main thread.
    void OnDone(std::function<void()> callback) const;

    bool await_ready() const noexcept { return !m_state || m_state->done; }
    void await_suspend(std::coroutine_handle<> h) const { m_state->waiters.push_back(h); }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<HandleState> m_state;
};

}  // namespace Packages
