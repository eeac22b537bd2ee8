#pragma once
// Value types in Lua: Vector2, Vector3, Quaternion, Color.
//
// Each value is a userdata holding the plain struct, with a shared metatable and no
// finaliser; operators (+ - * / unary -, ==, tostring) and fields (x, y, z, w / r, g, b, a)
// work on it in place, so no C++ heap allocation happens per operation (Lua allocates the
// result's userdata block). ValueTypes::Register binds the constructors (Engine.Vector3(x, y,
// z), Engine.Vector3.zero, ...) into the domain. Main thread only.
#include <cstring>
#include <new>
#include <type_traits>

#include <lua.hpp>

#include "engine/Math.h"
#include "engine/Quaternion.h"
#include "script/LuaTraits.h"

namespace Script {

// name: the type in "expected" texts; fullName: the documented owner of its members in errors.
template <class T>
struct ValueKey {
    static inline char key = 0;
    static inline const char* name = "value";
    static inline const char* fullName = "value";
};

#define QOV_VALUE_NAME(Type, Name)                           \
    template <>                                              \
    struct ValueKey<Type> {                                  \
        static inline char key = 0;                          \
        static inline const char* name = Name;               \
        static inline const char* fullName = "Engine." Name; \
    };
QOV_VALUE_NAME(Engine::Vector2, "Vector2")
QOV_VALUE_NAME(Engine::Vector3, "Vector3")
QOV_VALUE_NAME(Engine::Quaternion, "Quaternion")
QOV_VALUE_NAME(Engine::Color, "Color")
QOV_VALUE_NAME(Engine::Rect, "Rect")
#undef QOV_VALUE_NAME

template <class T>
struct ValueTraits {
    static_assert(std::is_trivially_destructible_v<T>, "value types have no finaliser");
    static constexpr bool defined = true;
    static const char* Name() { return ValueKey<T>::name; }
    static bool Is(lua_State* L, int i) {
        if (lua_type(L, i) != LUA_TUSERDATA || !lua_getmetatable(L, i)) {
            return false;
        }
        lua_rawgetp(L, LUA_REGISTRYINDEX, &ValueKey<T>::key);
        const bool same = lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
        return same;
    }
    static T Get(lua_State* L, int i, const char* fn) {
        if (!Is(L, i)) {
            ArgError(L, i, fn, Name());
        }
        T v;
        std::memcpy(static_cast<void*>(&v), lua_touserdata(L, i), sizeof(T));
        return v;
    }
    static T* Ptr(lua_State* L, int i) { return static_cast<T*>(lua_touserdata(L, i)); }
    static void Push(lua_State* L, const T& v) {
        void* p = lua_newuserdatauv(L, sizeof(T), 0);
        new (p) T(v);
        lua_rawgetp(L, LUA_REGISTRYINDEX, &ValueKey<T>::key);
        lua_setmetatable(L, -2);
    }
};

template <>
struct Traits<Engine::Vector2> : ValueTraits<Engine::Vector2> {};
template <>
struct Traits<Engine::Vector3> : ValueTraits<Engine::Vector3> {};
template <>
struct Traits<Engine::Quaternion> : ValueTraits<Engine::Quaternion> {};
template <>
struct Traits<Engine::Color> : ValueTraits<Engine::Color> {};
template <>
struct Traits<Engine::Rect> : ValueTraits<Engine::Rect> {};

class ValueTypes {
public:
    static void Register(lua_State* L);
};

}  // namespace Script
