#pragma once
// Time: the frame clock. Scaled values follow timeScale; unscaled and real time do not.
// In Step() mode real time is the sum of the frame deltas, so tests are deterministic; Run()
// uses the steady clock.
namespace Engine {
class Time {
public:
    static float deltaTime();  // scaled seconds of this frame
    static float unscaledDeltaTime();
    static float timeScale();
    static void SetTimeScale(float scale);
    static int frameCount();  // frames started so far; 1 in the first frame
    static double time();     // scaled seconds since start
    static double unscaledTime();
    static double realtimeSinceStartup();
    static float fixedDeltaTime();  // the fixed physics step, 0.02 s by default
    static void SetFixedDeltaTime(float step);
};
}  // namespace Engine
