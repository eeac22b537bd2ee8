#pragma once
// Runtime: the frame loop of the headless engine.
//
// Executables call Run() to run frames in real time at Application::targetFrameRate() until
// Application::Quit(). Tests call Step(dt) for one deterministic, instant frame, and
// ResetForTests() to return the whole process to a fresh start (every ServiceState, every
// object, every hook).
//
// Frame order: Time -> FixedUpdate steps -> Input (and UI events) -> Update (behaviours, then
// the engine's timers and frame hooks, engine/MainThread.h) -> Resume
// (routines/tasks) -> LateUpdate -> GUI -> Render -> EndOfFrame -> Destroy. Subsystems join a stage with
// AddStageHook; their hook runs after the engine's own work of that stage, in the order added.
// Everything here is main-thread only except IsMainThread().
#include <functional>

#include "engine/FrameStage.h"

namespace Engine {

struct RunOptions {
    double maxSeconds = 0;  // 0: until Application::Quit()
    int maxFrames = 0;      // 0: no limit
};

class Runtime {
public:
    static void Step(float dt);
    static void Run(const RunOptions& options = {});
    static void ResetForTests();

    static int AddStageHook(FrameStage stage, std::function<void()> hook);
    static void RemoveStageHook(int hookId);
    // A reset hook runs at every ResetForTests, before the service states are destroyed; it
    // stays registered for the whole process.
    static void AddResetHook(std::function<void()> hook);

    // Hands work to the main thread from any thread; it runs at the start of the next Resume
    // stage, in posting order.
    static void PostToMainThread(std::function<void()> work);
    static bool IsMainThread();
    static FrameStage CurrentStage();

    // Application events, as the platform would raise them.
    static void SetPaused(bool paused);
    static void SetFocus(bool hasFocus);
};

}  // namespace Engine
