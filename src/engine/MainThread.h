#pragma once
// MainThread: the engine's hand-off, timers and per-frame hook for the services below the
// framework (networking, packages), installed by the engine and run at fixed frame stages, so
// that none of them depends on a scene object.
//
//   Engine::MainThread::Post([] { ... });                    // any thread: next Resume stage
//   auto id = Engine::MainThread::DelayFrame(3, [] { ... }); // any thread: timers
//   Engine::MainThread::RemoveTimer(id);
//   auto hook = Engine::MainThread::AddFrameHook([] { ... }); // any thread: every frame
//   Engine::MainThread::RemoveFrameHook(hook);
//
// Every frame, at the Update stage after the behaviours' Update and before that stage's hooks,
// Runtime::Step runs one pass of these timers (engine/TimerQueue.h: the same rules as
// Observable's timers, on the scaled frame delta) and then raises the frame hooks. A callback
// that throws ends that frame's pass and hooks; the engine logs it and the next frame goes on.
// Posted work runs at the start of the Resume stage, in posting order. Runtime::ResetForTests
// drops every timer and hook.
#include <cstdint>
#include <functional>

#include "engine/HookList.h"

namespace Engine {

class MainThread {
public:
    static void Post(std::function<void()> work);

    static std::int64_t NextFrame(std::function<void()> callback);
    static std::int64_t DelayFrame(float frames, std::function<void()> callback, int loopCount = 1);
    static std::int64_t DelayFrameLoop(float frames, std::function<void()> callback);
    static std::int64_t Delay(float seconds, std::function<void()> callback, int loopCount = 1);
    static std::int64_t DelayLoop(float seconds, std::function<void()> callback);
    static bool RemoveTimer(std::int64_t id);  // true when a live timer had that id
    static std::size_t TimerCount();

    static HookHandle AddFrameHook(std::function<void()> hook);
    static bool RemoveFrameHook(HookHandle handle);

    // The frame's timer pass and hooks; Runtime::Step calls it (main thread).
    static void RunFrame(float deltaTime);
};

}  // namespace Engine
