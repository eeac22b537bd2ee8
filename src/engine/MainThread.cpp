/*
 * Keeps one timer queue and one list of frame hooks for the process and runs both from RunFrame.
 * The delay functions all go through AddTimer and differ only in count, loop count and whether the
 * count means frames or seconds. Post takes another path: it hands its work straight to Runtime
 * and does not touch this state.
 */
#include "engine/MainThread.h"

#include <optional>
#include <random>
#include <string>

#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "engine/TimerQueue.h"

namespace Engine {

namespace {

struct MainThreadState {
    std::mt19937 ids{std::random_device{}()};  // drawn under the timer queue's lock
    // The lambda holds this object's address, so the state must not be copied or moved. ids is
    // declared first so that it exists before the queue that draws from it.
    TimerQueue timers{[this] { return static_cast<std::uint32_t>(ids()); }};
    HookList<> frameHooks;
};

ServiceState<MainThreadState> s_state;

std::int64_t AddTimer(float count, std::function<void()> callback, int loopCount, bool isFrame) {
    return s_state.Get().timers.Add(count, std::move(callback), loopCount, isFrame, std::nullopt);
}

}  // namespace

void MainThread::Post(std::function<void()> work) {
    Runtime::PostToMainThread(std::move(work));
}

std::int64_t MainThread::NextFrame(std::function<void()> callback) {
    return AddTimer(1, std::move(callback), 1, true);
}
std::int64_t MainThread::DelayFrame(float frames, std::function<void()> callback, int loopCount) {
    return AddTimer(frames, std::move(callback), loopCount, true);
}
std::int64_t MainThread::DelayFrameLoop(float frames, std::function<void()> callback) {
    // The looping variants pass -1 as the loop count, where NextFrame passes 1.
    return AddTimer(frames, std::move(callback), -1, true);
}
std::int64_t MainThread::Delay(float seconds, std::function<void()> callback, int loopCount) {
    return AddTimer(seconds, std::move(callback), loopCount, false);
}
std::int64_t MainThread::DelayLoop(float seconds, std::function<void()> callback) {
    return AddTimer(seconds, std::move(callback), -1, false);
}
bool MainThread::RemoveTimer(std::int64_t id) {
    return s_state.Get().timers.Remove(id);
}
std::size_t MainThread::TimerCount() {
    return s_state.Get().timers.Count();
}

HookHandle MainThread::AddFrameHook(std::function<void()> hook) {
    return s_state.Get().frameHooks.Add(std::move(hook));
}
bool MainThread::RemoveFrameHook(HookHandle handle) {
    return s_state.Get().frameHooks.Remove(handle);
}

void MainThread::RunFrame(float deltaTime) {
    // Get() is avoided here so that frames do not create the state just to find it empty.
    if (!s_state.Exists()) return;  // no service has used it yet
    MainThreadState& state = s_state.Get();
    state.timers.Pass(deltaTime);
    // Hooks run after the timers, so they see what this frame's timer callbacks have changed.
    state.frameHooks.Raise();
}

}  // namespace Engine
