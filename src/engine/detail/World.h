#pragma once
// Engine-internal state of the frame loop and the object world (main thread only).
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "engine/FrameStage.h"
#include "engine/Routine.h"

namespace Engine {

class GameObject;
class Behaviour;
class Object;

struct RoutineState {
    std::coroutine_handle<Routine::promise_type> handle;
    Behaviour* owner = nullptr;
    WaitInstruction wait;
    double waitUntil = 0;
    int yieldedFrame = 0;
    bool running = false;
    bool done = false;
    ~RoutineState() {
        if (handle) handle.destroy();
    }
};

struct TimeState {
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    int frameCount = 0;
    double time = 0;
    double unscaledTime = 0;
    double realtime = 0;
    float fixedDeltaTime = 0.02f;
    double fixedAccumulator = 0;
    bool realClock = false;
    double realClockOrigin = 0;
};

struct StageHook {
    int id;
    std::function<void()> hook;
};

struct World {
    TimeState time;
    std::vector<std::shared_ptr<GameObject>> objects;  // creation order
    std::vector<Behaviour*> behaviours;                // creation order; null once destroyed
    std::vector<std::shared_ptr<Object>> pendingDestroy;
    std::vector<std::shared_ptr<RoutineState>> routines;
    std::array<std::vector<StageHook>, static_cast<size_t>(FrameStage::Count)> stageHooks;
    int nextHookId = 1;
    FrameStage stage = FrameStage::Time;
    int loadingDepth = 0;  // >0 while a scene or prefab document is being instantiated
    bool quitRequested = false;
    bool quitDone = false;
    bool inFrame = false;
};

World& GetWorld();

// Lifecycle calls on behaviours, each guarded so that a throwing behaviour is logged.
struct Lifecycle {
    static void Invoke(Behaviour* b, void (Behaviour::*method)());
    static void RefreshActivation(GameObject* go);  // recompute activeInHierarchy below go
    static void OnAttached(Behaviour* b);
    static void DestroyNow(Object* object);
    static void StopRoutinesOf(Behaviour* b);
    static void ResumeRoutines(bool endOfFrame);
    static void ProcessPendingDestroy();
    static void CallAwake(Behaviour* b);
    static void CallEnable(Behaviour* b);
    static void CallDisable(Behaviour* b);
    static bool IsStarted(Behaviour* b);
    static void RunStart(Behaviour* b);
    static void MarkDestroyedTree(GameObject* go);
    static void ActivateLoaded(GameObject* go);  // first activation after a document build
};

}  // namespace Engine
