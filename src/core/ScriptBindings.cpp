#include "core/ScriptBindings.h"

#include "core/BugReporter.h"
#include "core/CoroutineManager.h"
#include "core/Logger.h"
#include "core/Observable.h"
#include "script/Binding.h"
#include "script/ScriptRoutine.h"

namespace Core {

namespace {
// Logger's values are joined with commas; script values are written as tostring shows them.
std::string JoinValues(lua_State* L) {
    std::string text;
    // The stack top is read again on each pass, so it must equal the argument count whenever the
    // condition runs. Log("hp", 10, nil) gives "hp,10,nil", and a call without arguments gives an
    // empty text.
    for (int i = 1; i <= lua_gettop(L); ++i) {
        size_t n = 0;
        const char* s = luaL_tolstring(L, i, &n);
        if (i > 1) {
            text += ",";
        }
        text.append(s, n);
        // luaL_tolstring pushed its result, and s points into that string, so the pop comes after
        // the append. Without the pop the top would grow on every pass and the loop would never
        // reach its end.
        lua_pop(L, 1);
    }
    return text;
}

// Which selects the level at compile time: 0 is info, 1 is warning, anything else is error. The
// values are joined first and handed over as one argument, so Logger adds no commas of its own.
// The join runs even when the log level then drops the message.
template <int Which>
int LogValues(lua_State* L) {
    const std::string text = JoinValues(L);
    if constexpr (Which == 0) {
        Logger::Log(text);
    } else if constexpr (Which == 1) {
        Logger::LogWarning(text);
    } else {
        Logger::LogError(text);
    }
    return 0;
}

// A frame hook list as a script event: Add(handler) / Remove(handler).
template <class... Args>
void HookEvent(Script::Bind::Static& table, const std::string& name, Common::HookList<Args...>& list) {
    // The handler type follows from the list: HookList<> takes handlers without arguments,
    // HookList<bool> takes handlers with one bool. Both lambdas hold the list by reference, so it
    // must outlive the script table; the lists passed below are static members.
    table.Event<std::function<void(Args...)>>(
        name,
        [&list](std::function<void(Args...)> handler) -> std::int64_t {
            // A std::function cannot be compared with another, so removal works by the handle from
            // Add, carried as a 64-bit integer and cast back in the remover.
            return static_cast<std::int64_t>(list.Add(std::move(handler)));
        },
        [&list](std::int64_t id) { list.Remove(static_cast<Common::HookHandle>(id)); });
}
}  // namespace

void RegisterCoreScriptBindings(lua_State* L) {
    using Script::Bind::Class;
    using Script::Bind::Static;
    Script::ScriptDelegate::Register<void()>();
    Static(L, "Core.Logger")
        .Raw("Log", LogValues<0>, {{"any"}, ""})
        .Raw("LogWarning", LogValues<1>, {{"any"}, ""})
        .Raw("LogError", LogValues<2>, {{"any"}, ""});

    Static observable(L, "Common.Observable");
    observable
        .Overloads(
            "Delay",
            [](float s, std::function<void()> cb) { return Common::Observable::Delay(s, std::move(cb)); },
            [](float s, std::function<void()> cb, int loops) {
                return Common::Observable::Delay(s, std::move(cb), loops);
            },
            [](float s, std::function<void()> cb, int loops, std::optional<std::string> flag) {
                return Common::Observable::Delay(s, std::move(cb), loops, std::move(flag));
            })
        .Function(
            "DelayLoop",
            [](float s, std::function<void()> cb) { return Common::Observable::DelayLoop(s, std::move(cb)); })
        .Overloads(
            "DelayFrame",
            [](float f, std::function<void()> cb) {
                return Common::Observable::DelayFrame(f, std::move(cb));
            },
            [](float f, std::function<void()> cb, int loops) {
                return Common::Observable::DelayFrame(f, std::move(cb), loops);
            })
        .Function("NextFrame",
                  [](std::function<void()> cb) { return Common::Observable::NextFrame(std::move(cb)); })
        .Function("RemoveTimer", [](std::int64_t id) { return Common::Observable::RemoveTimer(id); })
        .Function(
            "RemoveTimersByFlag",
            [](const std::optional<std::string>& flag) { Common::Observable::RemoveTimersByFlag(flag); })
        .Function("GetKeyDown",
                  [](int key) { return Common::Observable::GetKeyDown(static_cast<Engine::KeyCode>(key)); })
        .Function("MousePos", [] { return Common::Observable::MousePos(); });
    HookEvent(observable, "OnUpdate", Common::Observable::OnUpdate);
    HookEvent(observable, "OnLateUpdate", Common::Observable::OnLateUpdate);
    HookEvent(observable, "OnFixedUpdate", Common::Observable::OnFixedUpdate);
    HookEvent(observable, "OnAppPause", Common::Observable::OnAppPause);
    HookEvent(observable, "OnAppFocus", Common::Observable::OnAppFocus);
    HookEvent(observable, "OnAppQuit", Common::Observable::OnAppQuit);

    Class<BugReporter>(L, "Core.BugReporter")
        .Base<Engine::Behaviour>()
        .Function("Ins", [] { return BugReporter::Ins(); })
        .Method("GetBugStacktrace", &BugReporter::GetBugStacktrace)
        .Method("ClearLogs", &BugReporter::ClearLogs);

    Class<CoroutineManager>(L, "Core.CoroutineManager")
        .Base<Engine::Behaviour>()
        .Component()
        .Function("Ins", [] { return CoroutineManager::Ins(); })
        // A function is the callback form; a coroutine or an enumerator object (MoveNext,
        // Current) is a stepped routine, for battle actions that span frames.
        .MethodOverloads(
            "PushCoroutine",
            [](CoroutineManager& m, std::function<void()> func, int type) {
                m.PushCoroutine(std::move(func), static_cast<eCoroutineType>(type));
            },
            [](CoroutineManager& m, const Script::ScriptRef& routine, int type) {
                lua_State* L = Script::ScriptDomain::L();
                routine.Push(L);
                auto stepped = Script::ScriptRoutine::FromStack(L, -1, "Core.CoroutineManager.PushCoroutine");
                lua_pop(L, 1);
                m.PushCoroutine(std::move(stepped), static_cast<eCoroutineType>(type));
            })
        .Method("PushDelayCoroutine",
                [](CoroutineManager& m, float delay, std::function<void()> func, int type) {
                    m.PushDelayCoroutine(delay, std::move(func), static_cast<eCoroutineType>(type));
                })
        .Method("DelayPlay",
                [](CoroutineManager& m, float delay,
                   std::function<void()> func) -> std::shared_ptr<Engine::Coroutine> {
                    auto c = m.DelayPlay(delay, std::move(func));
                    return c ? std::make_shared<Engine::Coroutine>(*c) : nullptr;
                })
        .Method("NextUpdatePlay", [](CoroutineManager& m, std::function<void()> func,
                                     Engine::Behaviour* mono) { m.NextUpdatePlay(std::move(func), mono); })
        .Property("IsPlayerRound", &CoroutineManager::IsPlayerRound, &CoroutineManager::SetIsPlayerRound)
        .Enum("eCoroutineType", {{"Battle", 0}, {"Player", 1}, {"Final", 2}});
}

}  // namespace Core
