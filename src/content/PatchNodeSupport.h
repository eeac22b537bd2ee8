#pragma once
// Helpers shared by the patch nodes: start a routine on the updater's behaviour.
#include "engine/Routine.h"

namespace Core::PatchNodeSupport {

// Starts the routine on PatchUpdater::RoutineHost(); logs an error when there is none.
void StartRoutine(Engine::Routine routine);
inline constexpr float kHalfSecond = 0.5f;  // real time, unaffected by the time scale
// The half-second wait's name on the stage clock.
inline constexpr const char* HALF_SECOND_WAIT = "patch wait";

}  // namespace Core::PatchNodeSupport
