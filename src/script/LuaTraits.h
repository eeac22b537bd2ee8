#pragma once
// LuaTraits: how each C++ type crosses into and out of Lua.
//
// Traits<T> (defined for a type) offers Name() for error texts and stubs, Is(L, i) for
// overload choice, Get(L, i, fn) which checks the argument and raises a Lua error naming the
// function, the argument position and the expected and actual types, and Push(L, v).
// Covered: bool, integers (exact integer values only), floats, text, enums (integers),
// optional values (nil or T), vectors (array tables), ScriptRef/ScriptValue (anything),
// Engine::Json (tables and scalars), native callbacks (std::function, made through
// ScriptDelegate from a script function of a registered shape), value types (ValueTypes.h)
// and bound native classes (ObjectHandle.h; pointers accept nil, references do not).
// Argument checks are always on. Main thread only.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <lua.hpp>

#include "engine/Json.h"
#include "script/ScriptValue.h"

namespace Script {

// Type name of the value at index for error texts: the class name of bound userdata and
// script objects, "no value" for a missing argument, otherwise Lua's type name.
const char* TypeNameAt(lua_State* L, int index);
// Raises "bad argument #pos to 'fn' (expected expected, got <type>)".
[[noreturn]] void ArgError(lua_State* L, int pos, const char* fn, const char* expected);
// Raises "bad argument #pos to 'fn' (message)".
[[noreturn]] void ArgMessage(lua_State* L, int pos, const char* fn, const char* message);

template <class T, class Enable = void>
struct Traits {
    static constexpr bool defined = false;
};

template <>
struct Traits<bool> {
    static constexpr bool defined = true;
    static const char* Name() { return "boolean"; }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool Get(lua_State* L, int i, const char* fn) {
        if (lua_type(L, i) != LUA_TBOOLEAN) {
            ArgError(L, i, fn, Name());
        }
        return lua_toboolean(L, i) != 0;
    }
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
};

template <class T>
struct Traits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr bool defined = true;
    static const char* Name() { return "integer"; }
    static bool Is(lua_State* L, int i) {
        int ok = 0;
        (void)lua_tointegerx(L, i, &ok);
        return ok && lua_type(L, i) == LUA_TNUMBER;
    }
    static T Get(lua_State* L, int i, const char* fn) {
        int ok = 0;
        const lua_Integer v = lua_tointegerx(L, i, &ok);
        if (!ok || lua_type(L, i) != LUA_TNUMBER) {
            if (lua_type(L, i) == LUA_TNUMBER) {
                ArgMessage(L, i, fn, "number has no integer representation");
            }
            ArgError(L, i, fn, Name());
        }
        if constexpr (std::is_unsigned_v<T>) {
            if (v < 0 ||
                (sizeof(T) < sizeof(lua_Integer) &&
                 static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
                ArgMessage(L, i, fn, "integer out of range");
            }
        } else if constexpr (sizeof(T) < sizeof(lua_Integer)) {
            if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
                ArgMessage(L, i, fn, "integer out of range");
            }
        }
        return static_cast<T>(v);
    }
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
};

template <class T>
struct Traits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr bool defined = true;
    static const char* Name() { return "number"; }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T Get(lua_State* L, int i, const char* fn) {
        if (lua_type(L, i) != LUA_TNUMBER) {
            ArgError(L, i, fn, Name());
        }
        return static_cast<T>(lua_tonumber(L, i));
    }
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

template <class T>
struct Traits<T, std::enable_if_t<std::is_enum_v<T>>> {
    static constexpr bool defined = true;
    static const char* Name() { return "integer"; }
    static bool Is(lua_State* L, int i) { return Traits<lua_Integer>::Is(L, i); }
    static T Get(lua_State* L, int i, const char* fn) {
        return static_cast<T>(Traits<lua_Integer>::Get(L, i, fn));
    }
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
};

template <>
struct Traits<std::string> {
    static constexpr bool defined = true;
    static const char* Name() { return "string"; }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string Get(lua_State* L, int i, const char* fn) {
        if (lua_type(L, i) != LUA_TSTRING) {
            ArgError(L, i, fn, Name());
        }
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string(s, n);
    }
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Traits<std::string_view> {
    static constexpr bool defined = true;
    static const char* Name() { return "string"; }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    // The view stays valid while the argument is on the stack, i.e. for the call.
    static std::string_view Get(lua_State* L, int i, const char* fn) {
        if (lua_type(L, i) != LUA_TSTRING) {
            ArgError(L, i, fn, Name());
        }
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return std::string_view(s, n);
    }
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Traits<const char*> {
    static constexpr bool defined = true;
    static const char* Name() { return "string"; }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static const char* Get(lua_State* L, int i, const char* fn) {
        if (lua_type(L, i) != LUA_TSTRING) {
            ArgError(L, i, fn, Name());
        }
        return lua_tostring(L, i);
    }
    static void Push(lua_State* L, const char* v) { lua_pushstring(L, v); }
};

template <class T>
struct Traits<std::optional<T>, std::enable_if_t<Traits<T>::defined>> {
    static constexpr bool defined = true;
    static const char* Name() { return Traits<T>::Name(); }
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || Traits<T>::Is(L, i); }
    static std::optional<T> Get(lua_State* L, int i, const char* fn) {
        if (lua_isnil(L, i)) {
            return std::nullopt;
        }
        return Traits<T>::Get(L, i, fn);
    }
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v) {
            Traits<T>::Push(L, *v);
        } else {
            lua_pushnil(L);
        }
    }
};

template <class T>
struct Traits<std::vector<T>, std::enable_if_t<Traits<T>::defined>> {
    static constexpr bool defined = true;
    static const char* Name() { return "table"; }
    static bool Is(lua_State* L, int i) { return lua_istable(L, i); }
    static std::vector<T> Get(lua_State* L, int i, const char* fn) {
        if (!lua_istable(L, i)) {
            ArgError(L, i, fn, Name());
        }
        i = lua_absindex(L, i);
        std::vector<T> out;
        const auto n = static_cast<lua_Integer>(lua_rawlen(L, i));
        out.reserve(static_cast<size_t>(n));
        for (lua_Integer k = 1; k <= n; ++k) {
            lua_rawgeti(L, i, k);
            if (!Traits<T>::Is(L, -1)) {
                lua_pop(L, 1);
                ArgMessage(L, i, fn, (std::string("table of ") + Traits<T>::Name() + " expected").c_str());
            }
            out.push_back(Traits<T>::Get(L, -1, fn));
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, const std::vector<T>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (size_t k = 0; k < v.size(); ++k) {
            Traits<T>::Push(L, v[k]);
            lua_rawseti(L, -2, static_cast<lua_Integer>(k) + 1);
        }
    }
};

template <>
struct Traits<std::vector<std::uint8_t>> {
    static constexpr bool defined = true;
    static const char* Name() { return "string"; }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::vector<std::uint8_t> Get(lua_State* L, int i, const char* fn) {
        if (lua_type(L, i) != LUA_TSTRING) {
            ArgError(L, i, fn, Name());
        }
        size_t n = 0;
        const auto* s = reinterpret_cast<const std::uint8_t*>(lua_tolstring(L, i, &n));
        return {s, s + n};
    }
    static void Push(lua_State* L, const std::vector<std::uint8_t>& v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
};

template <>
struct Traits<ScriptRef> {
    static constexpr bool defined = true;
    static const char* Name() { return "any"; }
    static bool Is(lua_State*, int) { return true; }
    static ScriptRef Get(lua_State* L, int i, const char* fn) {
        if (lua_isnone(L, i)) {
            ArgError(L, i, fn, "value");
        }
        return ScriptRef::FromStack(L, i);
    }
    static void Push(lua_State* L, const ScriptRef& v) { v.Push(L); }
};

template <>
struct Traits<ScriptValue> {
    static constexpr bool defined = true;
    static const char* Name() { return "any"; }
    static bool Is(lua_State*, int) { return true; }
    static ScriptValue Get(lua_State* L, int i, const char* fn) {
        if (lua_isnone(L, i)) {
            ArgError(L, i, fn, "value");
        }
        return ScriptValue::FromStack(L, i);
    }
    static void Push(lua_State* L, const ScriptValue& v) { v.Push(L); }
};

// JSON values: objects and arrays as tables (see ScriptJson.h).
void PushJson(lua_State* L, const Engine::Json& value);
Engine::Json ToJson(lua_State* L, int index);  // raises a Lua error for what JSON cannot hold

template <>
struct Traits<Engine::Json> {
    static constexpr bool defined = true;
    static const char* Name() { return "table"; }
    static bool Is(lua_State* L, int i) { return !lua_isnone(L, i); }
    static Engine::Json Get(lua_State* L, int i, const char* fn) {
        if (lua_isnone(L, i)) {
            ArgError(L, i, fn, "JSON value");
        }
        return ToJson(L, i);
    }
    static void Push(lua_State* L, const Engine::Json& v) { PushJson(L, v); }
};

// Native callbacks: a script function through ScriptDelegate (defined in ScriptDelegate.h).
template <class R, class... A>
struct Traits<std::function<R(A...)>> {
    static constexpr bool defined = true;
    static const char* Name() { return "function"; }
    static bool Is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnil(L, i); }
    static std::function<R(A...)> Get(lua_State* L, int i, const char* fn);
    static void Push(lua_State* L, const std::function<R(A...)>& v);
};

}  // namespace Script
