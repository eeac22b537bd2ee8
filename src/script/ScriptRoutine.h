#pragma once
// ScriptRoutine: the stepped-routine adaptor, a script routine run as an engine routine.
//
// A script routine is a function (run as a Lua coroutine) or a script enumerator object with
// MoveNext() and Current (or "IEnumerator.MoveNext"/"IEnumerator.Current" when the plain
// names are missing; Dispose, or IEnumerator.Dispose, is optional and runs once when the routine
// ends or is stopped; the engine never rewinds a routine, so Reset is not called). Each step
// resumes it; what it yields is the
// wait: nil (next frame), a number (seconds of game time), Engine.WaitForSeconds(s),
// Engine.WaitForSecondsRealtime(s), Engine.WaitForEndOfFrame(), Engine.WaitForNextFrame(),
// or the handle of another routine (waits until it ends). A script error ends the routine
// and is logged with its traceback; the frame goes on. Main thread only.
#include "engine/Routine.h"
#include "script/ScriptValue.h"

namespace Script {

class ScriptRoutine {
public:
    // The routine for the function, coroutine or enumerator at index (raises a Lua error for
    // anything else).
    static Engine::Routine FromStack(lua_State* L, int index, const char* fn);
    // Registers Engine.WaitFor* constructors.
    static void Register(lua_State* L);
};

}  // namespace Script
