#pragma once
// ScriptRoutine: the stepped-routine adaptor, a script routine run as an engine routine.
//
// A script routine is a function (run as a Lua coroutine) or a script enumerator object with
// MoveNext() and Current (or "IEnumerator.MoveNext"/"IEnumerator.Current" when the plain
// names are missing; Dispose, or IEnumerator.Dispose, is optional and runs once when the routine
// ends or is stopped). Each step resumes it; what it yields is the wait: nil (next frame), a number (seconds
// of game time), Engine.WaitForSeconds(s), Engine.WaitForSecondsRealtime(s), Engine.WaitForEndOfFrame(),
// Engine.WaitForNextFrame(), or the handle of another routine (waits until it ends). A script error ends the
// routine and is logged with its traceback; the frame goes on. Main thread only.
//
// ScriptEnumerator is the adaptor itself, for native code that holds a script routine as an
// enumerator: MoveNext, Current, Reset and Dispose forward to the script's methods. Reset
// calls the enumerator's Reset (or IEnumerator.Reset; none is a logged error) and a routine
// made from a function starts again from the function's top. The engine's routine runner
// only advances it and never rewinds.
#include <memory>

#include "engine/Routine.h"
#include "script/ScriptValue.h"

namespace Script {

class ScriptEnumerator {
public:
    struct State;
    // The adaptor for the function, coroutine or enumerator at index (raises a Lua error for
    // anything else).
    static std::shared_ptr<ScriptEnumerator> FromStack(lua_State* L, int index, const char* fn);
    ~ScriptEnumerator();
    ScriptEnumerator(const ScriptEnumerator&) = delete;
    ScriptEnumerator& operator=(const ScriptEnumerator&) = delete;

    bool MoveNext();                                 // one step; false once it ended or failed
    const Engine::WaitInstruction& Current() const;  // the wait of the last step
    bool Reset();                                    // false when it cannot start again (logged)
    void Dispose();                                  // the enumerator's Dispose, at most once

private:
    ScriptEnumerator();
    std::unique_ptr<State> m_state;
};

class ScriptRoutine {
public:
    // The routine for the function, coroutine or enumerator at index (raises a Lua error for
    // anything else).
    static Engine::Routine FromStack(lua_State* L, int index, const char* fn);
    // Registers Engine.WaitFor* constructors.
    static void Register(lua_State* L);
};

}  // namespace Script
