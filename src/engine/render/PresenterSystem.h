#pragma once
// PresenterSystem: advances the engine's presentation components once a frame.
//
// Particle systems, animators, skeleton graphics and masks implement IPresenterStep. The
// first of them in a run installs one hook in the Resume stage (after every behaviour's
// Update and the resumed routines and tasks, before LateUpdate), which calls PresenterStep
// on every such component of an active object, enabled behaviours only, in object creation
// order. So a state played from an Update advances by that same frame's time, and callbacks
// raised by a step (skeleton events, completions) run before any LateUpdate.
// Runtime::ResetForTests drops the hook; the next component installs it again.
// Main thread only.
namespace Engine {

struct IPresenterStep {
    virtual ~IPresenterStep() = default;
    // dt: scaled frame time; unscaledDt: real frame time.
    virtual void PresenterStep(float dt, float unscaledDt) = 0;
};

class PresenterSystem {
public:
    static void Ensure();
    // One pass now (the frame hook calls it; tests may too).
    static void Step(float dt, float unscaledDt);
    // Registers the render, skeleton and mask component types for documents (idempotent).
    static void RegisterComponents();
};

}  // namespace Engine
