#pragma once
// ScriptAsync: the asynchronous-method adaptor, script async functions on the task library.
//
//   local task = Async.Run(function(a)                -- runs at once, as a Lua coroutine
//       local reply = Async.Await(channel:SendAndWait(jr, payload))  -- a native task
//       Async.Await(Async.Delay(0.5))                 -- half a second of game time
//       return reply
//   end, 1)
//   local v = Async.Await(task)                       -- from another async function
//
// Async.Await yields the coroutine until the awaitable completes; it is always resumed on
// the main thread, at the Resume stage of a later frame (never inside the completing call).
// A failed awaitable raises its error at the Await (an error object with Message and
// StackTrace). A script async function that fails with nobody awaiting it logs the error with
// its traceback. Native code hands its tasks to script code as awaitables (FromTask).
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include <lua.hpp>

#include "async/Task.h"
#include "script/LuaTraits.h"

namespace Script {

struct AwaitState {
    bool done = false;
    std::function<void(lua_State*)> pushResult;  // set when completed successfully
    std::exception_ptr error;
    std::vector<std::function<void()>> continuations;
    bool observed = false;

    void Complete(std::function<void(lua_State*)> push);
    void Fail(std::exception_ptr failure);
    // Runs callback once done (at once when already done).
    void OnDone(std::function<void()> callback);
};

class ScriptAsync {
public:
    static void Register(lua_State* L);
    static void PushAwaitable(lua_State* L, std::shared_ptr<AwaitState> state);

    template <class T>
    static std::shared_ptr<AwaitState> FromTask(Async::Task<T> task) {
        auto state = std::make_shared<AwaitState>();
        task.OnCompleted([task, state] {
            if (task.IsFaulted()) {
                state->Fail(task.Exception());
                return;
            }
            if constexpr (std::is_void_v<T>) {
                state->Complete([](lua_State* L) { lua_pushnil(L); });
            } else {
                T value = task.Result();
                state->Complete([value](lua_State* L) { Traits<T>::Push(L, value); });
            }
        });
        return state;
    }
};

}  // namespace Script
