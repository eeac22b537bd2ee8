#include "script/ValueTypes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "script/BindingRegistry.h"
#include "script/ScriptSandbox.h"

namespace Script {

namespace {
// Declared without a body, so using a type that has no specialisation fails to compile. In a
// specialisation, names[i] and members[i] must describe the same component; their order is also
// the order of constructor arguments and of printed text.
template <class T>
struct Fields;
template <>
struct Fields<Engine::Vector2> {
    static constexpr const char* names[] = {"x", "y"};
    static constexpr float Engine::Vector2::*members[] = {&Engine::Vector2::x, &Engine::Vector2::y};
};
template <>
struct Fields<Engine::Vector3> {
    static constexpr const char* names[] = {"x", "y", "z"};
    static constexpr float Engine::Vector3::*members[] = {&Engine::Vector3::x, &Engine::Vector3::y,
                                                          &Engine::Vector3::z};
};
template <>
struct Fields<Engine::Quaternion> {
    static constexpr const char* names[] = {"x", "y", "z", "w"};
    static constexpr float Engine::Quaternion::*members[] = {&Engine::Quaternion::x, &Engine::Quaternion::y,
                                                             &Engine::Quaternion::z, &Engine::Quaternion::w};
};
template <>
struct Fields<Engine::Color> {
    static constexpr const char* names[] = {"r", "g", "b", "a"};
    static constexpr float Engine::Color::*members[] = {&Engine::Color::r, &Engine::Color::g,
                                                        &Engine::Color::b, &Engine::Color::a};
};
template <>
struct Fields<Engine::Rect> {
    static constexpr const char* names[] = {"x", "y", "width", "height"};
    static constexpr float Engine::Rect::*members[] = {&Engine::Rect::x, &Engine::Rect::y,
                                                       &Engine::Rect::width, &Engine::Rect::height};
};

template <class T>
constexpr int FieldCount = static_cast<int>(std::size(Fields<T>::names));

// Returns the value at i, or raises an argument error naming op. Used where a script can pass
// something of another type.
template <class T>
T* Self(lua_State* L, int i, const char* op) {
    if (!ValueTraits<T>::Is(L, i)) {
        ArgError(L, i, op, ValueKey<T>::name);
    }
    return ValueTraits<T>::Ptr(L, i);
}

// Position of the key in Fields<T>, or -1 when it names no component.
template <class T>
int FieldIndex(lua_State* L, int keyIndex) {
    size_t n = 0;
    const char* key = lua_tolstring(L, keyIndex, &n);
    if (!key || lua_type(L, keyIndex) != LUA_TSTRING) {
        return -1;
    }
    for (int i = 0; i < FieldCount<T>; ++i) {
        if (std::strcmp(key, Fields<T>::names[i]) == 0) {
            return i;
        }
    }
    return -1;
}

template <class T>
int Index(lua_State* L) {
    T* self = Self<T>(L, 1, ValueKey<T>::fullName);
    const int field = FieldIndex<T>(L, 2);
    if (field >= 0) {
        lua_pushnumber(L, self->*Fields<T>::members[field]);
        return 1;
    }
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) {
        return 1;
    }
    return luaL_error(L, "%s has no member '%s'", ValueKey<T>::name, luaL_tolstring(L, 2, nullptr));
}

template <class T>
int NewIndex(lua_State* L) {
    T* self = Self<T>(L, 1, ValueKey<T>::fullName);
    const int field = FieldIndex<T>(L, 2);
    if (field < 0) {
        return luaL_error(L, "%s has no field '%s'", ValueKey<T>::name, luaL_tolstring(L, 2, nullptr));
    }
    if (lua_type(L, 3) != LUA_TNUMBER) {
        ArgError(L, 3, ValueKey<T>::fullName, "number");
    }
    self->*Fields<T>::members[field] = static_cast<float>(lua_tonumber(L, 3));
    return 0;
}

// Lua may call this when just one operand is a T, for instance a Vector2 compared with a Vector3;
// the Is tests make that false before either pointer is read.
template <class T>
int Eq(lua_State* L) {
    lua_pushboolean(L, ValueTraits<T>::Is(L, 1) && ValueTraits<T>::Is(L, 2) &&
                           *ValueTraits<T>::Ptr(L, 1) == *ValueTraits<T>::Ptr(L, 2));
    return 1;
}

template <class T>
int ToString(lua_State* L) {
    T* self = Self<T>(L, 1, ValueKey<T>::fullName);
    char buffer[160];
    int used = std::snprintf(buffer, sizeof buffer, "(");
    for (int i = 0; i < FieldCount<T>; ++i) {
        used += std::snprintf(buffer + used, sizeof buffer - static_cast<size_t>(used), "%s%.2f",
                              i ? ", " : "", static_cast<double>(self->*Fields<T>::members[i]));
    }
    std::snprintf(buffer + used, sizeof buffer - static_cast<size_t>(used), ")");
    lua_pushstring(L, buffer);
    return 1;
}

// Component-wise operators of vectors and colours.
template <class T, class Op>
int Binary(lua_State* L, const char* name, Op op) {
    // Filled and pushed as a new value, so neither operand changes.
    T result;
    // Three operand shapes are accepted: two values of T, a T with a number, and a number with a
    // T. For example (4, 6) / 2 gives (2, 3).
    if (ValueTraits<T>::Is(L, 1) && ValueTraits<T>::Is(L, 2)) {
        const T& a = *ValueTraits<T>::Ptr(L, 1);
        const T& b = *ValueTraits<T>::Ptr(L, 2);
        for (int i = 0; i < FieldCount<T>; ++i) {
            result.*Fields<T>::members[i] = op(a.*Fields<T>::members[i], b.*Fields<T>::members[i]);
        }
    } else if (ValueTraits<T>::Is(L, 1) && lua_type(L, 2) == LUA_TNUMBER) {
        const T& a = *ValueTraits<T>::Ptr(L, 1);
        const auto s = static_cast<float>(lua_tonumber(L, 2));
        for (int i = 0; i < FieldCount<T>; ++i) {
            result.*Fields<T>::members[i] = op(a.*Fields<T>::members[i], s);
        }
    } else if (lua_type(L, 1) == LUA_TNUMBER && ValueTraits<T>::Is(L, 2)) {
        const auto s = static_cast<float>(lua_tonumber(L, 1));
        const T& b = *ValueTraits<T>::Ptr(L, 2);
        for (int i = 0; i < FieldCount<T>; ++i) {
            // The number stays on the left, which matters for subtraction and division: 1 - (3, 4)
            // gives (-2, -3).
            result.*Fields<T>::members[i] = op(s, b.*Fields<T>::members[i]);
        }
    } else {
        return luaL_error(L, "attempt to %s a %s with a %s", name, TypeNameAt(L, 1), TypeNameAt(L, 2));
    }
    ValueTraits<T>::Push(L, result);
    return 1;
}

template <class T>
int Add(lua_State* L) {
    return Binary<T>(L, "add", [](float a, float b) { return a + b; });
}
template <class T>
int Sub(lua_State* L) {
    return Binary<T>(L, "subtract", [](float a, float b) { return a - b; });
}
template <class T>
int Mul(lua_State* L) {
    return Binary<T>(L, "multiply", [](float a, float b) { return a * b; });
}
template <class T>
int Div(lua_State* L) {
    return Binary<T>(L, "divide", [](float a, float b) { return a / b; });
}
template <class T>
int Unm(lua_State* L) {
    // Works on a copy, so -v leaves v as it was.
    T result = *Self<T>(L, 1, "unary minus");
    for (int i = 0; i < FieldCount<T>; ++i) {
        result.*Fields<T>::members[i] = -(result.*Fields<T>::members[i]);
    }
    ValueTraits<T>::Push(L, result);
    return 1;
}

int QuaternionMul(lua_State* L) {
    const Engine::Quaternion& q = *Self<Engine::Quaternion>(L, 1, "Engine.Quaternion.__mul");
    if (ValueTraits<Engine::Quaternion>::Is(L, 2)) {
        ValueTraits<Engine::Quaternion>::Push(L, q * *ValueTraits<Engine::Quaternion>::Ptr(L, 2));
        return 1;
    }
    if (ValueTraits<Engine::Vector3>::Is(L, 2)) {
        ValueTraits<Engine::Vector3>::Push(L, q * *ValueTraits<Engine::Vector3>::Ptr(L, 2));
        return 1;
    }
    return luaL_error(L, "attempt to multiply a Quaternion with a %s", TypeNameAt(L, 2));
}

// Constructor: Engine.Vector3(x, y [, z]) — missing components are 0 (w of a quaternion
// and a of a colour are 1).
template <class T>
int Construct(lua_State* L) {
    const int n = lua_gettop(L) - 1;  // the class table is argument 1 of __call
    if (n > FieldCount<T>) {
        return luaL_error(L, "too many arguments to '%s' (expected %d, got %d)", ValueKey<T>::fullName,
                          FieldCount<T>, n);
    }
    T value;
    for (int i = 0; i < n; ++i) {
        if (lua_type(L, i + 2) != LUA_TNUMBER) {
            // Argument i + 1 of the script's call sits at i + 2 (after the class table).
            const std::string message = std::string("number expected, got ") + TypeNameAt(L, i + 2);
            ArgMessage(L, i + 1, ValueKey<T>::fullName, message.c_str());
        }
        value.*Fields<T>::members[i] = static_cast<float>(lua_tonumber(L, i + 2));
    }
    ValueTraits<T>::Push(L, value);
    return 1;
}

int Magnitude2(lua_State* L) {
    const auto& v = *Self<Engine::Vector2>(L, 1, "Engine.Vector2.Magnitude");
    lua_pushnumber(L, v.magnitude());
    return 1;
}
int Magnitude3(lua_State* L) {
    const auto& v = *Self<Engine::Vector3>(L, 1, "Engine.Vector3.Magnitude");
    lua_pushnumber(L, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    return 1;
}
int Dot3(lua_State* L) {
    const auto& a = *Self<Engine::Vector3>(L, 1, "Engine.Vector3.Dot");
    const auto& b = *Self<Engine::Vector3>(L, 2, "Engine.Vector3.Dot");
    lua_pushnumber(L, a.x * b.x + a.y * b.y + a.z * b.z);
    return 1;
}
int Distance3(lua_State* L) {
    const auto d = *Self<Engine::Vector3>(L, 1, "Engine.Vector3.Distance") -
                   *Self<Engine::Vector3>(L, 2, "Engine.Vector3.Distance");
    lua_pushnumber(L, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    return 1;
}
int Euler(lua_State* L) {
    auto get = [L](int i) {
        if (lua_type(L, i) != LUA_TNUMBER) {
            ArgError(L, i, "Engine.Quaternion.Euler", "number");
        }
        return static_cast<float>(lua_tonumber(L, i));
    };
    ValueTraits<Engine::Quaternion>::Push(L, Engine::Quaternion::Euler(get(1), get(2), get(3)));
    return 1;
}

template <class T>
void RegisterType(lua_State* L, const char* fullName, const char* name,
                  std::initializer_list<luaL_Reg> methods,
                  std::initializer_list<std::pair<const char*, T>> constants) {
    ValueKey<T>::name = name;
    ValueKey<T>::fullName = fullName;
    BindingRegistry::Add({fullName, "", BindingKind::Class, {}});
    lua_createtable(L, 0, 12);  // metatable
    lua_pushstring(L, name);
    lua_setfield(L, -2, "__name");
    lua_createtable(L, 0, static_cast<int>(methods.size()));
    for (const auto& m : methods) {
        lua_pushcfunction(L, m.func);
        lua_setfield(L, -2, m.name);
        BindingSignature sig;
        BindingRegistry::Add({fullName, m.name, BindingKind::Method, sig});
    }
    lua_pushcclosure(L, Index<T>, 1);
    lua_setfield(L, -2, "__index");
    const luaL_Reg ops[] = {{"__newindex", NewIndex<T>}, {"__eq", Eq<T>},   {"__tostring", ToString<T>},
                            {"__add", Add<T>},           {"__sub", Sub<T>}, {"__mul", Mul<T>},
                            {"__div", Div<T>},           {"__unm", Unm<T>}};
    for (const auto& op : ops) {
        lua_pushcfunction(L, op.func);
        lua_setfield(L, -2, op.name);
    }
    if constexpr (std::is_same_v<T, Engine::Quaternion>) {
        lua_pushcfunction(L, QuaternionMul);
        lua_setfield(L, -2, "__mul");
        lua_pushnil(L);
        lua_setfield(L, -2, "__add");
    }
    Sandbox::Protect(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &ValueKey<T>::key);
    for (int i = 0; i < FieldCount<T>; ++i) {
        BindingSignature sig;
        sig.result = "number";
        sig.writable = true;
        BindingRegistry::Add({fullName, Fields<T>::names[i], BindingKind::Property, sig});
    }
    // The class table: a constructor through __call and constant values made afresh on read.
    lua_pushglobaltable(L);
    std::string path = fullName;
    const auto dot = path.find('.');
    lua_getfield(L, -1, path.substr(0, dot).c_str());
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, path.substr(0, dot).c_str());
    }
    lua_newtable(L);  // the class table
    lua_pushstring(L, fullName);
    lua_setfield(L, -2, "__native");
    if constexpr (std::is_same_v<T, Engine::Quaternion>) {
        lua_pushcfunction(L, Euler);
        lua_setfield(L, -2, "Euler");
        BindingRegistry::Add(
            {fullName, "Euler", BindingKind::Function, {{"number", "number", "number"}, name}});
    }
    if constexpr (std::is_same_v<T, Engine::Vector3>) {
        lua_pushcfunction(L, Dot3);
        lua_setfield(L, -2, "Dot");
        lua_pushcfunction(L, Distance3);
        lua_setfield(L, -2, "Distance");
        BindingRegistry::Add({fullName, "Dot", BindingKind::Function, {{name, name}, "number"}});
        BindingRegistry::Add({fullName, "Distance", BindingKind::Function, {{name, name}, "number"}});
    }
    lua_createtable(L, 0, 2);  // its metatable
    lua_pushcfunction(L, Construct<T>);
    lua_setfield(L, -2, "__call");
    lua_createtable(L, 0, static_cast<int>(constants.size()));
    for (const auto& [key, value] : constants) {
        ValueTraits<T>::Push(L, value);
        lua_setfield(L, -2, key);
        BindingSignature sig;
        sig.result = name;
        BindingRegistry::Add({fullName, key, BindingKind::Constant, sig});
    }
    lua_pushcclosure(
        L,
        [](lua_State* S) -> int {
            lua_pushvalue(S, 2);
            if (lua_rawget(S, lua_upvalueindex(1)) == LUA_TNIL) {
                return 1;
            }
            ValueTraits<T>::Push(S, *ValueTraits<T>::Ptr(S, -1));  // a fresh copy
            return 1;
        },
        1);
    lua_setfield(L, -2, "__index");
    Sandbox::Protect(L, -1);
    lua_setmetatable(L, -2);
    lua_setfield(L, -2, path.substr(dot + 1).c_str());
    lua_pop(L, 2);
}
}  // namespace

// The order of these calls is free, since whichever runs first creates the Engine table if it is
// missing. The components of each constant follow the field order of its type, so the identity
// quaternion has w = 1 in last place.
void ValueTypes::Register(lua_State* L) {
    RegisterType<Engine::Vector2>(L, "Engine.Vector2", "Vector2", {{"Magnitude", Magnitude2}},
                                  {{"zero", {0, 0}}, {"one", {1, 1}}, {"up", {0, 1}}, {"right", {1, 0}}});
    RegisterType<Engine::Vector3>(L, "Engine.Vector3", "Vector3", {{"Magnitude", Magnitude3}},
                                  {{"zero", {0, 0, 0}},
                                   {"one", {1, 1, 1}},
                                   {"up", {0, 1, 0}},
                                   {"right", {1, 0, 0}},
                                   {"forward", {0, 0, 1}}});
    RegisterType<Engine::Quaternion>(L, "Engine.Quaternion", "Quaternion", {}, {{"identity", {0, 0, 0, 1}}});
    RegisterType<Engine::Color>(L, "Engine.Color", "Color", {},
                                {{"white", Engine::Color::white()},
                                 {"black", Engine::Color::black()},
                                 {"red", Engine::Color::red()},
                                 {"clear", Engine::Color::clear()}});
    RegisterType<Engine::Rect>(L, "Engine.Rect", "Rect", {}, {});
}

}  // namespace Script
