#pragma once
// Observable: static frame hooks and timers for the whole program.
//
// Set-up: exactly one enabled Observable behaviour must exist in the loaded scenes (the main
// scene carries it). Its Update runs the timer pass and then raises OnUpdate; LateUpdate,
// FixedUpdate, pause, focus and quit raise the matching hook lists. Without the behaviour no
// hook or timer runs; with two, everything runs twice a frame.
//
// Timers: Delay/DelayLoop count scaled game seconds (Engine::Time::deltaTime, so a time scale
// of 0 holds them), DelayFrame/NextFrame/DelayFrameLoop count timer passes. Each returns a
// 64-bit id for RemoveTimer; no two live timers share an id. A loop count n >= 1 fires n
// times, 0 or below repeats until removed. A frame timer created by a callback during the pass
// is visited in that same pass (so NextFrame from a timer callback fires in the same frame).
//
// Threads: hook lists may be joined or left from any thread (copy-on-write, see HookList).
// The timers are an engine TimerQueue (engine/TimerQueue.h: a heap, nothing per timer on a
// pass with nothing due).
// Timer operations may be called from any thread; the timer list is guarded by one lock that
// is released while callbacks run, so callbacks may add and remove timers. A timer added from
// another thread during a pass is visited in that pass or the next. Raising hooks and the
// timer pass run on the main thread.
//
// Errors: nothing is caught. A throwing timer callback ends that frame's pass (OnUpdate is not
// raised that frame); the timer has already been counted down (and removed if it was its last
// firing). The next frame proceeds normally.
//
// State lives in one engine service state; Engine::Runtime::ResetForTests clears timers and
// hook lists.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/HookList.h"
#include "core/TimerInfo.h"
#include "engine/Behaviour.h"
#include "engine/Input.h"
#include "engine/Math.h"

namespace Common {

class Observable : public Engine::Behaviour {
public:
    // Hook lists.
    static HookList<> OnUpdate;
    static HookList<> OnLateUpdate;
    static HookList<> OnFixedUpdate;
    static HookList<bool> OnAppPause;  // pauseStatus
    static HookList<bool> OnAppFocus;  // hasFocus
    static HookList<> OnAppQuit;

    // Timers (any thread).
    static std::int64_t Delay(float second, std::function<void()> callback, int loopCount = 1,
                              std::optional<std::string> flag = std::nullopt);
    static std::int64_t DelayLoop(float second, std::function<void()> callback);
    static std::int64_t DelayFrame(float frameCount, std::function<void()> callback, int loopCount = 1);
    static std::int64_t NextFrame(std::function<void()> callback);
    static std::int64_t DelayFrameLoop(float frameCount, std::function<void()> callback);
    static bool RemoveTimer(std::int64_t guid);                              // true when one was removed
    static void RemoveTimersByFlag(const std::optional<std::string>& flag);  // null/empty: nothing
    static std::uint32_t GetGuid();  // 32 secure random bits (little-endian), not checked for use

    static std::size_t TimerCount();  // live timers, for diagnostics and tests
    // A copy of the live timers in the order added, without their callbacks (diagnostics).
    static std::vector<TimerInfo> TimerSnapshot();

    // Input queries, forwarded to the engine.
    static Engine::Vector2 MousePos();
    static bool GetKeyDown(Engine::KeyCode keycode);
    static bool GetKey(Engine::KeyCode keycode);
    static bool GetKeyUp(Engine::KeyCode keycode);
    static bool GetMouseButton(int index);
    static bool GetMouseButtonDown(int index);
    static bool GetMouseButtonUp(int index);

    // The per-frame timer pass with the given frame delta; Update calls it with
    // Engine::Time::deltaTime(). Main thread only.
    static void OnUpdateTimer(float deltaTime);

    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnApplicationPause(bool pauseStatus) override;
    void OnApplicationFocus(bool hasFocus) override;
    void OnApplicationQuit() override;

private:
    static std::int64_t AddTimer(float count, std::function<void()> callback, int loopCount, bool isFrame,
                                 std::optional<std::string> flag = std::nullopt);
};

}  // namespace Common
