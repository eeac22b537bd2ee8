/*
 * Advances the engine one frame at a time over a single shared World, which holds the clock, the
 * behaviours, the stage hooks and the quit flags. Run measures real time and calls Step, and Step
 * takes that World through the stages in a fixed order, walking the live behaviours and then
 * running the hooks of each stage. The Time getters read the clock that Step writes. Work from
 * other threads waits in a queue until Step drains it. A separate registry, guarded by a mutex,
 * records service states and reset hooks so that ResetForTests can tear everything down.
 */
#include "engine/Runtime.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/HandOffQueue.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"
#include "engine/detail/Internal.h"
#include "engine/detail/World.h"

namespace Engine {

namespace {
ServiceState<World> s_world;

// Work handed to the main thread by other threads (any thread posts, the main thread drains).
ServiceState<HandOffQueue<std::function<void()>>> s_posted;

// Work posted by a running item lands in the queue, not in this local batch, so it waits for the
// next frame.
void DrainPosted() {
    std::vector<std::function<void()>> work;
    if (!s_posted.Get().TakeAll(work)) return;
    for (auto& item : work) {
        try {
            item();
        } catch (const std::exception& e) {
            Debug::LogException(e);
        }
    }
}

// Captured during static initialisation, which runs on the process's main thread.
const std::thread::id s_mainThread = std::this_thread::get_id();

struct ResetRegistry {
    std::mutex mutex;
    std::vector<ServiceStateBase*> states;
    std::vector<std::function<void()>> hooks;
};
ResetRegistry& Registry() {
    static ResetRegistry* registry = new ResetRegistry();  // outlives every static service
    return *registry;
}

// Steady time does not jump when the wall clock is set. Its zero point is arbitrary, so only
// differences between two readings mean anything.
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Because the pass runs over a copy, a hook added during it first runs at the next pass, and one
// removed during it still runs this once.
void RunStageHooks(World& world, FrameStage stage) {
    world.stage = stage;
    auto& hooks = world.stageHooks[static_cast<size_t>(stage)];
    if (hooks.empty()) return;
    const auto snapshot = hooks;  // hooks may add or remove hooks
    for (const auto& entry : snapshot) {
        try {
            entry.hook();
        } catch (const std::exception& e) {
            Debug::LogException(e);
        } catch (...) {
            Debug::LogError("unknown exception in a frame hook");
        }
    }
}

// Walks by index because a callback may add behaviours and so reallocate the vector. Slots can be
// null; Step erases them after the Destroy stage, so that positions do not shift under the stage
// walks.
template <class Fn>
void ForEachLiveBehaviour(World& world, Fn&& fn) {
    const size_t count = world.behaviours.size();  // behaviours added during the walk wait a frame
    for (size_t i = 0; i < count; ++i) {
        Behaviour* b = world.behaviours[i];
        if (b && !b->IsDestroyed() && b->isActiveAndEnabled()) fn(b);
    }
}
}  // namespace

World& GetWorld() {
    return s_world.Get();
}

// ServiceState::Get calls this after constructing T, once per service. A service whose constructor
// uses another one therefore registers after it and is reset before it. A state created again
// after a reset keeps its old place.
void ServiceStateBase::Register(ServiceStateBase* state) {
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.states.push_back(state);
}

void Runtime::AddResetHook(std::function<void()> hook) {
    auto& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.hooks.push_back(std::move(hook));
}

void Runtime::ResetForTests() {
    auto& registry = Registry();
    std::vector<std::function<void()>> hooks;
    std::vector<ServiceStateBase*> states;
    {
        // The lists are copied so that hooks and destructors run without the lock: either may
        // register something, and this mutex cannot be taken twice by one thread.
        std::lock_guard lock(registry.mutex);
        hooks = registry.hooks;
        states = registry.states;
    }
    for (auto& hook : hooks)
        hook();
    // Objects go first: their destructors may still reach other services.
    if (s_world.Exists()) {
        World& world = s_world.Get();
        world.routines.clear();
        world.pendingDestroy.clear();
        world.behaviours.clear();
        // Moving the list out first means destructors that look at the world find no objects in
        // it. Every tree is marked destroyed before the first one is freed.
        auto objects = std::move(world.objects);
        for (auto& go : objects)
            Detail::MarkDestroyedTree(go.get());
        objects.clear();
    }
    for (auto it = states.rbegin(); it != states.rend(); ++it)
        (*it)->Reset();
}

int Runtime::AddStageHook(FrameStage stage, std::function<void()> hook) {
    World& world = GetWorld();
    // One counter serves all stages, so an id alone is enough for RemoveStageHook to find the
    // hook.
    const int id = world.nextHookId++;
    world.stageHooks[static_cast<size_t>(stage)].push_back({id, std::move(hook)});
    return id;
}

void Runtime::RemoveStageHook(int hookId) {
    World& world = GetWorld();
    for (auto& hooks : world.stageHooks)
        std::erase_if(hooks, [hookId](const StageHook& h) { return h.id == hookId; });
}

void Runtime::PostToMainThread(std::function<void()> work) {
    s_posted.Get().Post(std::move(work));
}

bool Runtime::IsMainThread() {
    return std::this_thread::get_id() == s_mainThread;
}

FrameStage Runtime::CurrentStage() {
    return GetWorld().stage;
}

void Runtime::Step(float dt) {
    World& world = GetWorld();
    if (dt < 0) dt = 0;
    world.inFrame = true;

    TimeState& t = world.time;
    t.frameCount++;
    t.unscaledDeltaTime = dt;
    // With dt 0.1 and timeScale 0.5, time advances by 0.05 and unscaledTime by 0.1.
    t.deltaTime = dt * t.timeScale;
    t.time += t.deltaTime;
    t.unscaledTime += dt;
    t.realtime = t.realClock ? SteadySeconds() - t.realClockOrigin : t.realtime + dt;
    RunStageHooks(world, FrameStage::Time);

    // Fixed steps: at most a third of a second of physics per frame, as engines clamp it.
    // Start runs before the first fixed step or Update of a behaviour.
    world.stage = FrameStage::FixedUpdate;
    ForEachLiveBehaviour(world, [](Behaviour* b) {
        if (!Detail::IsStarted(b)) Detail::RunStart(b);
    });
    // The remainder carries over: with a fixed step of 0.02, a deltaTime of 0.05 gives two steps
    // and leaves 0.01. A deltaTime of 1 adds only 0.333, which gives 16 steps. The 1e-6 lets a
    // step run when rounding leaves the sum a hair short.
    t.fixedAccumulator += std::min(t.deltaTime, 1.0f / 3.0f);
    while (t.fixedDeltaTime > 0 && t.fixedAccumulator + 1e-6 >= t.fixedDeltaTime) {
        t.fixedAccumulator -= t.fixedDeltaTime;
        ForEachLiveBehaviour(world, [](Behaviour* b) {
            if (Detail::IsStarted(b)) Lifecycle::Invoke(b, &Behaviour::FixedUpdate);
        });
        // Runs once per fixed step, so not at all in a frame without one.
        RunStageHooks(world, FrameStage::FixedUpdate);
    }

    world.stage = FrameStage::Input;
    Detail::BeginInputFrame();
    RunStageHooks(world, FrameStage::Input);

    world.stage = FrameStage::Update;
    // A second start pass, for behaviours that were added or enabled since the one before the
    // fixed steps.
    ForEachLiveBehaviour(world, [](Behaviour* b) {
        if (!Detail::IsStarted(b)) Detail::RunStart(b);
    });
    ForEachLiveBehaviour(world, [](Behaviour* b) {
        if (Detail::IsStarted(b)) Lifecycle::Invoke(b, &Behaviour::Update);
    });
    try {
        MainThread::RunFrame(t.deltaTime);
    } catch (const std::exception& e) {
        Debug::LogException(e);
    } catch (...) {
        Debug::LogError("unknown exception in a main-thread timer or frame hook");
    }
    RunStageHooks(world, FrameStage::Update);

    world.stage = FrameStage::Resume;
    // Posted work goes before the routines, so routines resumed in this stage see its effects.
    DrainPosted();
    Lifecycle::ResumeRoutines(false);
    RunStageHooks(world, FrameStage::Resume);

    world.stage = FrameStage::LateUpdate;
    ForEachLiveBehaviour(world, [](Behaviour* b) {
        if (Detail::IsStarted(b)) Lifecycle::Invoke(b, &Behaviour::LateUpdate);
    });
    RunStageHooks(world, FrameStage::LateUpdate);

    world.stage = FrameStage::GUI;
    ForEachLiveBehaviour(world, [](Behaviour* b) {
        if (Detail::IsStarted(b)) Lifecycle::Invoke(b, &Behaviour::OnGUI);
    });
    RunStageHooks(world, FrameStage::GUI);

    world.stage = FrameStage::Render;
    RunStageHooks(world, FrameStage::Render);

    world.stage = FrameStage::EndOfFrame;
    Lifecycle::ResumeRoutines(true);
    RunStageHooks(world, FrameStage::EndOfFrame);

    world.stage = FrameStage::Destroy;
    Lifecycle::ProcessPendingDestroy();
    RunStageHooks(world, FrameStage::Destroy);
    std::erase(world.behaviours, nullptr);

    if (world.quitRequested && !world.quitDone) {
        // Set before the callbacks so that the quit events are raised once, even if a callback
        // asks to quit again.
        world.quitDone = true;
        ForEachLiveBehaviour(world,
                             [](Behaviour* b) { Lifecycle::Invoke(b, &Behaviour::OnApplicationQuit); });
        Detail::RaiseQuitting();
    }
    world.stage = FrameStage::Time;
    world.inFrame = false;
}

void Runtime::Run(const RunOptions& options) {
    World& world = GetWorld();
    TimeState& t = world.time;
    t.realClock = true;
    // Shifts the origin back by the realtime already counted, so the clock continues: with
    // realtime 5 at steady time 100, the origin is 95 and the first reading is 5.
    t.realClockOrigin = SteadySeconds() - t.realtime;
    const double start = SteadySeconds();
    double last = start;
    int frames = 0;
    while (!world.quitDone) {
        const int rate = Application::targetFrameRate() > 0 ? Application::targetFrameRate() : 60;
        const double frameLength = 1.0 / rate;
        const double now = SteadySeconds();
        // The first frame has no predecessor to measure from, so it gets one nominal frame length.
        const double dt = frames == 0 ? frameLength : now - last;
        last = now;
        // After a stall of 2 seconds game time moves by at most 0.25, while realtime, read from
        // the steady clock, moves by the full 2.
        Step(static_cast<float>(std::min(dt, 0.25)));
        ++frames;
        if (options.maxFrames > 0 && frames >= options.maxFrames) break;
        if (options.maxSeconds > 0 && SteadySeconds() - start >= options.maxSeconds) {
            if (!world.quitRequested) Application::Quit();
            continue;  // one more frame delivers the quit callbacks
        }
        // At 60 frames a second, a step of 5 ms leaves about 11.7 ms to sleep. A frame that
        // overruns is followed at once by the next.
        const double sleepFor = frameLength - (SteadySeconds() - now);
        if (sleepFor > 0) std::this_thread::sleep_for(std::chrono::duration<double>(sleepFor));
    }
    t.realClock = false;
}

void Runtime::SetPaused(bool paused) {
    World& world = GetWorld();
    ForEachLiveBehaviour(world, [paused](Behaviour* b) {
        // Caught per behaviour, so one that throws a standard exception does not keep the others
        // from hearing of the change.
        try {
            b->OnApplicationPause(paused);
        } catch (const std::exception& e) {
            Debug::LogException(e);
        }
    });
}

void Runtime::SetFocus(bool hasFocus) {
    World& world = GetWorld();
    ForEachLiveBehaviour(world, [hasFocus](Behaviour* b) {
        try {
            b->OnApplicationFocus(hasFocus);
        } catch (const std::exception& e) {
            Debug::LogException(e);
        }
    });
}

// ---- Time ----
float Time::deltaTime() {
    return GetWorld().time.deltaTime;
}
float Time::unscaledDeltaTime() {
    return GetWorld().time.unscaledDeltaTime;
}
float Time::timeScale() {
    return GetWorld().time.timeScale;
}
// A negative scale becomes 0, which stops scaled time and the fixed steps while unscaled time goes
// on.
void Time::SetTimeScale(float scale) {
    GetWorld().time.timeScale = scale < 0 ? 0 : scale;
}
int Time::frameCount() {
    return GetWorld().time.frameCount;
}
double Time::time() {
    return GetWorld().time.time;
}
double Time::unscaledTime() {
    return GetWorld().time.unscaledTime;
}
// During Run this reads the clock live and can grow within a frame; otherwise it holds the value
// of the last Step.
double Time::realtimeSinceStartup() {
    const TimeState& t = GetWorld().time;
    return t.realClock ? SteadySeconds() - t.realClockOrigin : t.realtime;
}
float Time::fixedDeltaTime() {
    return GetWorld().time.fixedDeltaTime;
}
// Zero or less turns the fixed steps off, since the loop in Step needs a positive length to end.
void Time::SetFixedDeltaTime(float step) {
    GetWorld().time.fixedDeltaTime = step;
}

}  // namespace Engine
