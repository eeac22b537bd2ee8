#pragma once

namespace Engine {
// The parts of one frame, in the order they run.
enum class FrameStage {
    Time,         // frame clock advanced
    FixedUpdate,  // fixed physics steps (zero or more)
    Input,        // input state of this frame, then UI pointer events
    Update,       // Start of new behaviours, then Update
    Resume,       // routines and tasks waiting for the next frame, a delay or a condition
    LateUpdate,
    GUI,
    Render,      // the frame drawn (main thread; the renderer's only GL work)
    EndOfFrame,  // routines waiting for the end of the frame
    Destroy,     // deferred destruction
    Count
};
}  // namespace Engine
