#include "core/Observable.h"

#include <openssl/rand.h>

#include <array>
#include <cstddef>
#include <mutex>
#include <random>
#include <unordered_set>
#include <vector>

#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"

namespace Common {

HookList<> Observable::OnUpdate;
HookList<> Observable::OnLateUpdate;
HookList<> Observable::OnFixedUpdate;
HookList<bool> Observable::OnAppPause;
HookList<bool> Observable::OnAppFocus;
HookList<> Observable::OnAppQuit;

namespace {

// Shared by the main thread (timer pass) and any thread that adds or removes timers: every
// field is guarded by mutex.
struct TimerState {
    std::mutex mutex;
    std::vector<TimerInfo> timers;             // in the order added; removals close the gap
    std::unordered_set<std::int64_t> liveIds;  // ids held by the records of timers
};

Engine::ServiceState<TimerState> s_state;

// The hook lists are public statics; an engine reset empties them with the timers.
const bool s_resetRegistered = [] {
    Engine::Runtime::AddResetHook([] {
        Observable::OnUpdate.Clear();
        Observable::OnLateUpdate.Clear();
        Observable::OnFixedUpdate.Clear();
        Observable::OnAppPause.Clear();
        Observable::OnAppFocus.Clear();
        Observable::OnAppQuit.Clear();
    });
    return true;
}();

// Removes every record with guid; the caller holds the lock.
bool RemoveLocked(TimerState& state, std::int64_t guid) {
    if (state.liveIds.erase(guid) == 0) return false;
    std::erase_if(state.timers, [guid](const TimerInfo& t) { return t.guid == guid; });
    return true;
}

}  // namespace

std::uint32_t Observable::GetGuid() {
    // The first four bytes of a random (version 4) GUID are random: draw them directly.
    std::array<unsigned char, 4> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::random_device device;  // the OS entropy source; RAND_bytes failing is exceptional
        const auto value = device();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::int64_t Observable::AddTimer(float count, std::function<void()> callback, int loopCount, bool isFrame,
                                  std::optional<std::string> flag) {
    TimerInfo info;
    info.target = count;
    info.current = count;
    info.callback = std::move(callback);
    info.loopCount = loopCount;
    info.isFrame = isFrame;
    info.flag = std::move(flag);

    TimerState& state = s_state.Get();
    std::lock_guard lock(state.mutex);
    // A random id could meet a live timer's id, and RemoveTimer would then cancel both: draw
    // again until the id is free.
    do {
        info.guid = static_cast<std::int64_t>(GetGuid());
    } while (state.liveIds.contains(info.guid));
    state.liveIds.insert(info.guid);
    const std::int64_t guid = info.guid;
    state.timers.push_back(std::move(info));
    return guid;
}

std::int64_t Observable::Delay(float second, std::function<void()> callback, int loopCount,
                               std::optional<std::string> flag) {
    return AddTimer(second, std::move(callback), loopCount, false, std::move(flag));
}

std::int64_t Observable::DelayLoop(float second, std::function<void()> callback) {
    return Delay(second, std::move(callback), -1, std::nullopt);
}

std::int64_t Observable::DelayFrame(float frameCount, std::function<void()> callback, int loopCount) {
    return AddTimer(frameCount, std::move(callback), loopCount, true);
}

std::int64_t Observable::NextFrame(std::function<void()> callback) {
    return DelayFrame(1, std::move(callback), 1);
}

std::int64_t Observable::DelayFrameLoop(float frameCount, std::function<void()> callback) {
    return DelayFrame(frameCount, std::move(callback), -1);
}

bool Observable::RemoveTimer(std::int64_t guid) {
    TimerState& state = s_state.Get();
    std::lock_guard lock(state.mutex);
    return RemoveLocked(state, guid);
}

void Observable::RemoveTimersByFlag(const std::optional<std::string>& flag) {
    if (!flag || flag->empty()) return;
    TimerState& state = s_state.Get();
    std::lock_guard lock(state.mutex);
    std::erase_if(state.timers, [&](const TimerInfo& t) {
        if (t.flag != flag) return false;
        state.liveIds.erase(t.guid);
        return true;
    });
}

std::size_t Observable::TimerCount() {
    TimerState& state = s_state.Get();
    std::lock_guard lock(state.mutex);
    return state.timers.size();
}

std::vector<TimerInfo> Observable::TimerSnapshot() {
    TimerState& state = s_state.Get();
    std::lock_guard lock(state.mutex);
    std::vector<TimerInfo> copy;
    copy.reserve(state.timers.size());
    for (const TimerInfo& timer : state.timers) {
        TimerInfo& entry = copy.emplace_back();
        entry.guid = timer.guid;
        entry.target = timer.target;
        entry.current = timer.current;
        entry.loopCount = timer.loopCount;
        entry.isFrame = timer.isFrame;
        entry.flag = timer.flag;
    }
    return copy;
}

void Observable::OnUpdateTimer(float deltaTime) {
    TimerState& state = s_state.Get();
    std::unique_lock lock(state.mutex);
    if (state.timers.empty()) return;
    // Index walk re-reading the length each step, so records appended during the pass (by
    // callbacks or other threads) are visited in this pass. The lock is held across records
    // that do not fire and released only while a callback runs.
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(state.timers.size()); ++i) {
        TimerInfo& timer = state.timers[static_cast<std::size_t>(i)];
        timer.current -= timer.isFrame ? 1.0f : deltaTime;
        if (timer.current > 0) continue;

        --timer.loopCount;
        timer.current = timer.target;  // the overshoot is dropped
        std::function<void()> callback;
        if (timer.loopCount == 0) {
            // Last firing: the record goes first, so the callback sees a consistent list.
            callback = std::move(timer.callback);
            RemoveLocked(state, timer.guid);
            --i;
        } else {
            callback = timer.callback;  // a copy: the callback may remove its own record
        }
        if (callback) {
            lock.unlock();
            callback();
            lock.lock();
        }
    }
}

Engine::Vector2 Observable::MousePos() {
    return Engine::Input::mousePosition().xy();
}
bool Observable::GetKeyDown(Engine::KeyCode keycode) {
    return Engine::Input::GetKeyDown(keycode);
}
bool Observable::GetKey(Engine::KeyCode keycode) {
    return Engine::Input::GetKey(keycode);
}
bool Observable::GetKeyUp(Engine::KeyCode keycode) {
    return Engine::Input::GetKeyUp(keycode);
}
bool Observable::GetMouseButton(int index) {
    return Engine::Input::GetMouseButton(index);
}
bool Observable::GetMouseButtonDown(int index) {
    return Engine::Input::GetMouseButtonDown(index);
}
bool Observable::GetMouseButtonUp(int index) {
    return Engine::Input::GetMouseButtonUp(index);
}

void Observable::Update() {
    OnUpdateTimer(Engine::Time::deltaTime());
    OnUpdate.Raise();
}

void Observable::LateUpdate() {
    OnLateUpdate.Raise();
}
void Observable::FixedUpdate() {
    OnFixedUpdate.Raise();
}
void Observable::OnApplicationPause(bool pauseStatus) {
    OnAppPause.Raise(pauseStatus);
}
void Observable::OnApplicationFocus(bool hasFocus) {
    OnAppFocus.Raise(hasFocus);
}
void Observable::OnApplicationQuit() {
    OnAppQuit.Raise();
}

}  // namespace Common
