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
#include "engine/Object.h"
#include "script/LuaTraits.h"
#include "script/ObjectHandle.h"

namespace Script {

// What an awaitable holds. Continuations get the state itself, so none of them needs to own
// it (no reference cycle keeps an awaitable that never completes).
struct AwaitState {
    bool done = false;
    std::function<void(lua_State*)> pushResult;  // set when completed successfully
    std::exception_ptr error;
    std::vector<std::function<void(AwaitState&)>> continuations;
    std::shared_ptr<void> source;  // the native task behind it, until it completes

    void Complete(std::function<void(lua_State*)> push);
    void Fail(std::exception_ptr failure);
    // Runs callback once done (at once when already done).
    void OnDone(std::function<void(AwaitState&)> callback);
};

class ScriptAsync {
public:
    static void Register(lua_State* L);
    static void PushAwaitable(lua_State* L, std::shared_ptr<AwaitState> state);

    // The awaitable owns the task; the task's completion callback holds neither of them.
    template <class T>
    static std::shared_ptr<AwaitState> FromTask(Async::Task<T> task) {
        auto state = std::make_shared<AwaitState>();
        auto holder = std::make_shared<Async::Task<T>>(std::move(task));
        state->source = holder;
        std::weak_ptr<AwaitState> weakState = state;
        std::weak_ptr<Async::Task<T>> weakTask = holder;
        holder->OnCompleted([weakState, weakTask] {
            auto s = weakState.lock();
            auto t = weakTask.lock();
            if (!s || !t) return;
            if (t->IsFaulted()) {
                s->Fail(t->Exception());
            } else if constexpr (std::is_void_v<T>) {
                s->Complete([](lua_State* L) { lua_pushnil(L); });
            } else if constexpr (std::is_pointer_v<T> &&
                                 std::is_base_of_v<Engine::Object, std::remove_pointer_t<T>>) {
                // An engine object is kept weakly until the script reads it.
                Engine::Ref<std::remove_pointer_t<T>> value(t->Result());
                s->Complete([value](lua_State* L) { PushObject(L, value.Get()); });
            } else {
                T value = t->Result();
                s->Complete([value](lua_State* L) { Traits<T>::Push(L, value); });
            }
            s->source.reset();
        });
        return state;
    }
};

}  // namespace Script
