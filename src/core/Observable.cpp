/*
 * Raises the program-wide hook lists for the engine's frame, pause, focus and quit events, and
 * keeps the timers that run on seconds or frames. The helpers that add a timer all end in
 * AddTimer, which hands it to the one Engine::TimerQueue in s_state. Update advances that queue
 * and then raises OnUpdate, while the other event methods only raise their own list. Input queries
 * pass straight through to Engine::Input.
 */
#include "core/Observable.h"

#include <openssl/rand.h>

#include <array>
#include <cstddef>
#include <random>
#include <vector>

#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"
#include "engine/TimerQueue.h"

namespace Common {

HookList<> Observable::OnUpdate;
HookList<> Observable::OnLateUpdate;
HookList<> Observable::OnFixedUpdate;
HookList<bool> Observable::OnAppPause;
HookList<bool> Observable::OnAppFocus;
HookList<> Observable::OnAppQuit;

namespace {

// The timers; the queue takes its own lock (any thread adds and removes, the main thread runs
// the pass).
struct TimerState {
    Engine::TimerQueue timers{[] { return Observable::GetGuid(); }};
};

Engine::ServiceState<TimerState> s_state;

// The hook lists are public statics; an engine reset empties them with the timers.
const bool s_resetRegistered = [] {
    // Runs during this file's static initialisation; the bool exists only to carry the call. The
    // lists are defined above in the same file, so they are constructed before the hook is
    // registered.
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

}  // namespace

// Any 32-bit value can come back, zero and repeats included.
std::uint32_t Observable::GetGuid() {
    // The first four bytes of a random (version 4) GUID are random: draw them directly.
    std::array<unsigned char, 4> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::random_device device;  // the OS entropy source; RAND_bytes failing is exceptional
        const auto value = device();
        // Lowest byte first, matching the return below: 0x11223344 is stored as 44 33 22 11 and
        // reassembled to the same number.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    // Each byte is widened before its shift: an unsigned char would promote to int, and 0x80 or
    // more shifted by 24 would reach the sign bit.
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// The unit of count depends on isFrame: Delay passes false for seconds, DelayFrame passes true for
// frames.
std::int64_t Observable::AddTimer(float count, std::function<void()> callback, int loopCount, bool isFrame,
                                  std::optional<std::string> flag) {
    return s_state.Get().timers.Add(count, std::move(callback), loopCount, isFrame, std::move(flag));
}

std::int64_t Observable::Delay(float second, std::function<void()> callback, int loopCount,
                               std::optional<std::string> flag) {
    return AddTimer(second, std::move(callback), loopCount, false, std::move(flag));
}

std::int64_t Observable::DelayLoop(float second, std::function<void()> callback) {
    // The looping forms pass -1 as loopCount. With no flag set, RemoveTimersByFlag cannot pick
    // this timer out, so keep the returned id for RemoveTimer.
    return Delay(second, std::move(callback), -1, std::nullopt);
}

std::int64_t Observable::DelayFrame(float frameCount, std::function<void()> callback, int loopCount) {
    return AddTimer(frameCount, std::move(callback), loopCount, true);
}

std::int64_t Observable::NextFrame(std::function<void()> callback) {
    // Reaches the queue as count 1, loopCount 1 and isFrame true.
    return DelayFrame(1, std::move(callback), 1);
}

std::int64_t Observable::DelayFrameLoop(float frameCount, std::function<void()> callback) {
    return DelayFrame(frameCount, std::move(callback), -1);
}

bool Observable::RemoveTimer(std::int64_t guid) {
    return s_state.Get().timers.Remove(guid);
}

void Observable::RemoveTimersByFlag(const std::optional<std::string>& flag) {
    // A missing or empty flag removes nothing; the test also keeps *flag below from dereferencing
    // an empty optional.
    if (!flag || flag->empty()) return;
    s_state.Get().timers.RemoveByFlag(*flag);
}

std::size_t Observable::TimerCount() {
    return s_state.Get().timers.Count();
}

std::vector<TimerInfo> Observable::TimerSnapshot() {
    std::vector<TimerInfo> copy;
    for (Engine::TimerView& view : s_state.Get().timers.Snapshot()) {
        TimerInfo& entry = copy.emplace_back();
        entry.guid = view.guid;
        entry.target = view.target;
        entry.current = view.current;
        entry.loopCount = view.loopCount;
        entry.isFrame = view.isFrame;
        // The move empties the view's text, so Snapshot must hand out copies and not the queue's
        // own entries.
        entry.flag = std::move(view.flag);
    }
    return copy;
}

void Observable::OnUpdateTimer(float deltaTime) {
    s_state.Get().timers.Pass(deltaTime);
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
    // Timers go before the hooks, so OnUpdate listeners see what this pass's callbacks changed,
    // and a timer added by a listener waits for a later pass.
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
// Logger::OnApplicationQuit is meant to be added to this list, so its last forced flush of the log
// depends on this call.
void Observable::OnApplicationQuit() {
    OnAppQuit.Raise();
}

}  // namespace Common
