/*
 * Wraps a referenced script function in a typed std::function that native code can store and call.
 * Register files a signature under its std::function type, and Make refuses any signature not
 * filed, so registration must come first. The lambda built by MakeUnchecked does the work on each
 * call: it fetches the live state, pushes handler, function and converted arguments, runs them
 * through ScriptDomain::CallCallback, reads the result and restores the stack height. Convert
 * takes a different route to the same place, through a stored factory that itself calls Make.
 */
#pragma once
// ScriptDelegate: script functions turned into native callbacks.
//
//   Script::ScriptDelegate::Register<void(int, bool)>();            // at domain preparation
//   auto cb = Script::ScriptDelegate::Make<void(int, bool)>(fnRef); // std::function<void(int,bool)>
//   Script::ScriptDelegate::RegisterConverter<Engine::TweenCallback, void()>("tween completion");
//   auto done = Script::ScriptDelegate::Convert<Engine::TweenCallback>(fnRef);
//
// Only registered shapes can be made (Make throws std::invalid_argument naming the shape
// otherwise; a bound parameter of that type then raises it as a Lua error). A callback holds
// its script function for as long as it exists, but never past the domain: called after the
// domain has closed, it logs an error and returns the shape's default. A script error inside
// the callback is logged with its traceback and the default returned, so the native caller
// (a frame hook, a timer, an event) goes on. Callbacks run on the domain's main thread; a call
// from another thread is refused the same way. Shapes list in registration order.
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/Log.h"
#include "script/ErrorObject.h"
#include "script/LuaTraits.h"
#include "script/ObjectHandle.h"
#include "script/ScriptDomain.h"
#include "script/ScriptValue.h"

namespace Script {

// Null once the domain has closed, because DomainState's destructor clears the core's L. The
// clearing comes after lua_close, so finalisers running during the close still get a state here.
inline lua_State* ScriptRef::LiveState() const {
    return m_core ? m_core->L : nullptr;
}

// Lists borrow the vector conversion in both directions, so element checks and error texts are the
// same for both containers, at the cost of one temporary vector.
template <class T>
struct Traits<std::list<T>, std::enable_if_t<Traits<T>::defined>> {
    static constexpr bool defined = true;
    static const char* Name() { return "table"; }
    static bool Is(lua_State* L, int i) { return lua_istable(L, i); }
    static std::list<T> Get(lua_State* L, int i, const char* fn) {
        auto v = Traits<std::vector<T>>::Get(L, i, fn);
        return {v.begin(), v.end()};
    }
    static void Push(lua_State* L, const std::list<T>& v) {
        Traits<std::vector<T>>::Push(L, {v.begin(), v.end()});
    }
};

namespace Detail {
// Callback arguments: plain records (not engine objects) travel as owned copies.
template <class A>
void PushArg(lua_State* L, const A& value) {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_pointer_v<D>) {
        using T = std::remove_const_t<std::remove_pointer_t<D>>;
        // The traits are keyed on the non-const pointer type, so const is stripped here and in
        // ArgName alike.
        Traits<T*>::Push(L, const_cast<T*>(value));
    } else if constexpr (Traits<D>::defined) {
        Traits<D>::Push(L, value);
    } else if constexpr (std::is_base_of_v<Engine::Object, D>) {
        // Engine objects are passed by address and not copied, so the script sees the caller's own
        // instance.
        PushObject<D>(L, const_cast<D*>(&value));
    } else {
        // A script may keep the argument after the callback returns, when the caller's reference
        // could already dangle, hence the shared copy.
        PushShared<D>(L, std::make_shared<D>(value));
    }
}
template <class A>
const char* ArgName() {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_pointer_v<D>) {
        return Traits<std::remove_const_t<std::remove_pointer_t<D>>*>::Name();
    } else if constexpr (Traits<D>::defined) {
        return Traits<D>::Name();
    } else {
        return Traits<D*>::Name();
    }
}

// Both tables are keyed by C++ type. Factories are stored as shared_ptr<void>, which still
// destroys them through their real type, so one table can hold converters for unrelated callback
// types.
struct DelegateRegistry {
    static bool Has(std::type_index sig);
    static void Add(std::type_index sig, std::string shape);
    static void AddConverter(std::type_index to, std::shared_ptr<void> factory, std::string name);
    static std::shared_ptr<void> Converter(std::type_index to);
    static std::vector<std::string> Shapes();
    static std::vector<std::string> Converters();
};

void LogCallbackFailure(const std::string& shape, const std::string& what);

// Runs a conversion as a protected Lua function, since Traits::Get may raise a Lua error that must
// not escape into the native caller. Argument 1 is the script's result and argument 2 the address
// of this reader, which lives in the waiting C++ frame. ok is set last, so an error inside Get
// leaves it false.
template <class R>
struct ResultReader {
    R value{};
    bool ok = false;
    static int Read(lua_State* L) {
        auto* self = static_cast<ResultReader*>(lua_touserdata(L, 2));
        self->value = Traits<R>::Get(L, 1, "callback result");
        self->ok = true;
        return 0;
    }
};
}  // namespace Detail

class ScriptDelegate {
public:
    template <class Sig>
    static std::string ShapeName() {
        // The null pointer is only a type tag: overload deduction splits Sig into result and
        // argument types, and the pointer is never dereferenced.
        return ShapeOf(static_cast<std::function<Sig>*>(nullptr));
    }
    template <class Sig>
    static void Register() {
        Detail::DelegateRegistry::Add(typeid(std::function<Sig>), ShapeName<Sig>());
    }
    template <class Sig>
    static bool IsRegistered() {
        return Detail::DelegateRegistry::Has(typeid(std::function<Sig>));
    }
    static std::vector<std::string> RegisteredShapes() { return Detail::DelegateRegistry::Shapes(); }
    static std::vector<std::string> RegisteredConverters() { return Detail::DelegateRegistry::Converters(); }

    template <class Sig>
    static std::function<Sig> Make(const ScriptRef& fn) {
        if (!IsRegistered<Sig>()) {
            throw std::invalid_argument("no native callback shape " + ShapeName<Sig>() +
                                        " is registered for script functions");
        }
        return MakeUnchecked(fn, static_cast<std::function<Sig>*>(nullptr));
    }

    template <class To, class Sig>
    static void RegisterConverter(std::string name) {
        // The registration check inside Make runs when a conversion happens, not here, so Sig may
        // be registered after its converter.
        auto factory = std::make_shared<std::function<To(const ScriptRef&)>>(
            [](const ScriptRef& fn) -> To { return To(Make<Sig>(fn)); });
        Detail::DelegateRegistry::AddConverter(typeid(To), factory,
                                               std::move(name) + " <- " + ShapeName<Sig>());
    }
    template <class To>
    static To Convert(const ScriptRef& fn) {
        auto factory = Detail::DelegateRegistry::Converter(typeid(To));
        if (!factory) {
            throw std::invalid_argument("no delegate converter is registered for this callback type");
        }
        // The cast is valid because the key typeid(To) was stored together with a factory of
        // exactly this function type.
        return (*static_cast<std::function<To(const ScriptRef&)>*>(factory.get()))(fn);
    }

private:
    template <class R, class... A>
    static std::string ShapeOf(std::function<R(A...)>*) {
        std::string text = "(";
        // The extra empty entry keeps the array from having zero length when there are no
        // arguments. Arguments named a and b with a result r give "(a, b) -> r"; no arguments and
        // void give "()".
        const char* names[] = {Detail::ArgName<A>()..., ""};
        for (std::size_t i = 0; i < sizeof...(A); ++i) {
            text += (i ? ", " : "") + std::string(names[i]);
        }
        text += ")";
        if constexpr (!std::is_void_v<R>) {
            text += " -> " + std::string(Detail::ArgName<R>());
        }
        return text;
    }

    template <class R, class... A>
    static std::function<R(A...)> MakeUnchecked(const ScriptRef& fn, std::function<R(A...)>*) {
        // An invalid reference gives an empty std::function, which the native side can test for,
        // instead of a callback that fails on each call.
        if (!fn.IsValid()) {
            return {};
        }
        const std::string shape = ShapeName<R(A...)>();
        const std::string where = "script callback " + shape;
        return [fn, shape, where](A... args) -> R {
            lua_State* L = fn.LiveState();
            if (!L) {
                Detail::LogCallbackFailure(shape, "called after the script domain was closed");
                return R();
            }
            if (!ScriptDomain::IsMainThread(L)) {
                Detail::LogCallbackFailure(shape, "called off the script domain's main thread");
                return R();
            }
            // Everything below top belongs to whoever is running on this state, possibly an outer
            // script call, so each path out restores it. The handler goes to top + 1, where
            // CallCallback expects it, with the function and arguments above.
            const int top = lua_gettop(L);
            lua_pushcfunction(L, &ErrorObject::MessageHandler);
            fn.PushLive(L);
            (Detail::PushArg<A>(L, args), ...);
            // Asking for exactly one result makes Lua pad a missing return with nil, so there is a
            // value at -1 to check.
            constexpr int results = std::is_void_v<R> ? 0 : 1;
            if (!ScriptDomain::CallCallback(L, top, static_cast<int>(sizeof...(A)), results, where)) {
                lua_settop(L, top);
                return R();
            }
            if constexpr (std::is_void_v<R>) {
                lua_settop(L, top);
            } else if constexpr (std::is_arithmetic_v<R> || std::is_enum_v<R> ||
                                 std::is_same_v<R, std::string>) {
                // Plain results: a type check is all a conversion needs.
                R value{};
                bool ok = false;
                if constexpr (std::is_integral_v<R> && !std::is_same_v<R, bool>) {
                    int isInteger = 0;
                    const lua_Integer v = lua_tointegerx(L, -1, &isInteger);
                    // The type test excludes numeric strings, which lua_tointegerx would convert.
                    // So 3.0 is accepted for an int, while 3.5, "3" and 3000000000 are reported.
                    ok = isInteger && lua_type(L, -1) == LUA_TNUMBER && v >= std::numeric_limits<R>::min() &&
                         v <= std::numeric_limits<R>::max();
                    value = static_cast<R>(v);
                } else if (Traits<R>::Is(L, -1)) {
                    value = Traits<R>::Get(L, -1, "callback result");
                    ok = true;
                }
                if (!ok) {
                    Detail::LogCallbackFailure(shape, std::string("returned ") + TypeNameAt(L, -1) +
                                                          ", expected " + Detail::ArgName<R>());
                }
                lua_settop(L, top);
                return value;
            } else {
                Detail::ResultReader<R> reader;
                lua_pushcfunction(L, &Detail::ResultReader<R>::Read);
                // Moves the reader function below the result, giving function, result, reader
                // address: the layout lua_pcall needs for two arguments.
                lua_insert(L, -2);
                lua_pushlightuserdata(L, &reader);
                if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
                    Detail::LogCallbackFailure(shape,
                                               lua_tostring(L, -1) ? lua_tostring(L, -1) : "bad result");
                }
                lua_settop(L, top);
                return reader.ok ? reader.value : R();
            }
        };
    }
};

// Defined after ScriptDelegate because it calls Make. Nil becomes an empty std::function, so a
// script can pass nil for an optional callback.
template <class R, class... A>
std::function<R(A...)> Traits<std::function<R(A...)>>::Get(lua_State* L, int i, const char* fn) {
    if (lua_isnil(L, i)) {
        return {};
    }
    if (!lua_isfunction(L, i)) {
        ArgError(L, i, fn, "function");
    }
    return ScriptDelegate::Make<R(A...)>(ScriptRef::FromStack(L, i));
}

}  // namespace Script

#include "script/Binding.h"

namespace Script {
// Placed after the Binding.h include because it needs PushFunction. An empty std::function becomes
// nil, mirroring Get.
template <class R, class... A>
void Traits<std::function<R(A...)>>::Push(lua_State* L, const std::function<R(A...)>& v) {
    if (!v) {
        lua_pushnil(L);
        return;
    }
    Detail::PushFunction(L, "native callback", v);
}
}  // namespace Script
