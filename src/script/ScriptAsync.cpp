/*
 * Runs Lua coroutines as asynchronous functions on top of AwaitState. Run creates a coroutine and
 * Step resumes it; a yield hands an awaitable to Continue, which posts the next Step to the main
 * thread once that awaitable is done. When the coroutine returns or fails, Step settles the
 * driver's result, which is the awaitable that Run gave to the script, so one async function can
 * await another.
 */
#include "script/ScriptAsync.h"

#include "async/Await.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "script/Binding.h"
#include "script/ErrorObject.h"
#include "script/ScriptDomain.h"
#include "script/ScriptError.h"

namespace Script {

void AwaitState::Complete(std::function<void(lua_State*)> push) {
    if (done) {
        return;
    }
    // Set before the callbacks run, and the list is moved out first, so a callback that registers
    // another through OnDone has it run at once instead of growing the list being walked. The
    // first outcome wins; a later Complete or Fail is ignored.
    done = true;
    pushResult = std::move(push);
    auto list = std::move(continuations);
    for (auto& c : list) {
        c(*this);
    }
}

void AwaitState::Fail(std::exception_ptr failure) {
    if (done) {
        return;
    }
    done = true;
    error = std::move(failure);
    auto list = std::move(continuations);
    for (auto& c : list) {
        c(*this);
    }
}

void AwaitState::OnDone(std::function<void(AwaitState&)> callback) {
    if (done) {
        callback(*this);
    } else {
        continuations.push_back(std::move(callback));
    }
}

namespace {
// Made once per Async.Run call. Pending continuations and posted steps share it, and its thread
// reference keeps the suspended coroutine from being collected.
struct Driver : std::enable_shared_from_this<Driver> {
    ScriptRef thread;
    std::shared_ptr<AwaitState> result = std::make_shared<AwaitState>();
};

void Step(const std::shared_ptr<Driver>& driver, int nargs);

// Resumes the driver with (true, value) or (false, error) once awaited completes.
void Continue(const std::shared_ptr<Driver>& driver, const std::shared_ptr<AwaitState>& awaited) {
    awaited->OnDone([driver](AwaitState& done) {
        // The outcome is copied into the posted task, so the awaitable may already be gone when
        // the task runs.
        Engine::Runtime::PostToMainThread([driver, push = done.pushResult, error = done.error] {
            lua_State* L = driver->thread.State();
            if (!L) return;
            driver->thread.Push(L);
            lua_State* co = lua_tothread(L, -1);
            lua_pop(L, 1);
            if (!co) return;
            if (error) {
                lua_pushboolean(co, 0);
                ErrorObject::PushNative(co, error);
                // The rethrow only serves to find out the exception's type; other kinds keep the
                // error object as it was pushed.
                try {
                    std::rethrow_exception(error);
                } catch (const ScriptException& e) {
                    // A script failure keeps its own message and traceback.
                    lua_pushstring(co, e.StackTrace().c_str());
                    lua_setfield(co, -2, "StackTrace");
                } catch (...) {
                }
            } else {
                lua_pushboolean(co, 1);
                if (push)
                    push(co);
                else
                    lua_pushnil(co);
            }
            // The two values are the success flag and the result or error, which yield returns
            // inside Async.Await.
            Step(driver, 2);
        });
    });
}

void Step(const std::shared_ptr<Driver>& driver, int nargs) {
    lua_State* L = driver->thread.State();
    if (!L) {
        return;
    }
    driver->thread.Push(L);
    lua_State* co = lua_tothread(L, -1);
    lua_pop(L, 1);
    int nres = 0;
    std::exception_ptr error;
    const int status = ScriptDomain::Resume(co, nargs, nres, error);
    if (status == LUA_OK) {
        // Index -nres is the first returned value: with two results it is -2. Further results are
        // dropped by the pop.
        ScriptValue value = nres > 0 ? ScriptValue::FromStack(co, -nres) : ScriptValue();
        lua_pop(co, nres);
        driver->result->Complete([value](lua_State* S) { value.Push(S); });
        return;
    }
    if (status == LUA_YIELD) {
        std::shared_ptr<AwaitState> awaited;
        if (nres > 0 && IsObject<AwaitState>(co, -nres, false)) {
            awaited = Traits<std::shared_ptr<AwaitState>>::Get(co, -nres, "Async.Await");
        }
        lua_pop(co, nres);
        // Anything else that was yielded is replaced by an awaitable that has already failed, so
        // the error takes the normal path and is raised at the script's await.
        if (!awaited) {
            awaited = std::make_shared<AwaitState>();
            awaited->Fail(std::make_exception_ptr(std::invalid_argument("Async.Await needs an awaitable")));
        }
        Continue(driver, awaited);
        return;
    }
    // Must be read before Fail, which moves the continuations out and would leave the list empty
    // even when somebody is waiting.
    const bool observed = !driver->result->continuations.empty();
    driver->result->Fail(error);
    if (!observed) {
        try {
            std::rethrow_exception(error);
        } catch (const ScriptException& e) {
            Engine::Debug::LogError("script async function failed: " + e.ToString());
        } catch (const std::exception& e) {
            Engine::Debug::LogError(std::string("script async function failed: ") + e.what());
        }
    }
}

int Run(lua_State* L) {
    if (!lua_isfunction(L, 1)) {
        ArgError(L, 1, "Async.Run", "function");
    }
    // For Async.Run(f, 1) the top is 2 and nargs is 1. The new thread is moved below f, so the
    // transfer takes f and 1 and leaves only the thread at index 1.
    const int nargs = lua_gettop(L) - 1;
    lua_State* co = lua_newthread(L);
    lua_insert(L, 1);
    lua_xmove(L, co, nargs + 1);  // the function and its arguments
    auto driver = std::make_shared<Driver>();
    driver->thread = ScriptRef::FromStack(L, 1);
    lua_settop(L, 0);
    std::exception_ptr failure;
    try {
        Step(driver, nargs);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    // Raised after the catch block has ended, so the Lua error does not leave from inside the
    // handler. An error in the script function does not come this way: Step stores it in the
    // driver's result.
    if (failure) {
        ErrorObject::RaiseNative(L, failure);
    }
    ScriptAsync::PushAwaitable(L, driver->result);
    return 1;
}

// The chunk's argument is the Async table. Level 0 makes error pass the value on without adding a
// position to it.
const char* const kAwait = R"lua(
local Async = ...
local yield = coroutine.yield
function Async.Await(awaitable)
  local ok, value = yield(awaitable)
  if not ok then error(value, 0) end
  return value
end
)lua";
}  // namespace

void ScriptAsync::PushAwaitable(lua_State* L, std::shared_ptr<AwaitState> state) {
    PushShared<AwaitState>(L, std::move(state));
}

void ScriptAsync::Register(lua_State* L) {
    Bind::Class<AwaitState>(L, "Async.Awaitable")
        .Property("IsCompleted", [](AwaitState& s) { return s.done; })
        .Property("IsFaulted", [](AwaitState& s) { return s.done && s.error != nullptr; });
    Bind::Static(L, "Async")
        .Raw("Run", Run, {{"function", "any"}, "Awaitable"})
        .Function(
            "Delay",
            [](float seconds) {
                // The seconds go in as a parameter because parameters are copied into the
                // coroutine frame, while captures would live in the lambda object, which is
                // destroyed at the end of this statement.
                return FromTask([](float s) -> Async::Task<void> { co_await Async::Delay(s); }(seconds));
            })
        .Function("NextFrame",
                  [] { return FromTask([]() -> Async::Task<void> { co_await Async::NextFrame(); }()); });
    Detail::PushNamespace(L, "Async");
    ScriptDomain::LoadText(L, kAwait, "=[async]");
    // lua_call needs the function below its argument, but the namespace table was pushed first.
    lua_insert(L, -2);
    lua_call(L, 1, 0);
    BindingRegistry::Add({"Async", "Await", BindingKind::Function, {{"Awaitable"}, "any"}});
}

}  // namespace Script
