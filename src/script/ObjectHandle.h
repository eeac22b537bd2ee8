#pragma once
// Native objects in Lua: one userdata per object, weak for engine objects.
//
// An engine object (anything derived from Engine::Object) is pushed as a weak handle: the
// same object always gives the same userdata while it lives, a destroyed object reads as
// null (isnull(x) is true) and any use of it raises "attempt to use a destroyed <Class>"
// instead of touching freed memory. Other native objects are pushed as borrowed pointers
// (service objects that live for the run) or owned through shared_ptr. An object is pushed
// as its most derived bound class; arguments accept it for any bound base. Main thread only.
#include <memory>
#include <typeindex>
#include <typeinfo>

#include <lua.hpp>

#include "engine/Object.h"
#include "script/ClassInfo.h"
#include "script/LuaTraits.h"

namespace Script {

struct ObjectBox {
    const ClassInfo* cls = nullptr;
    void* ptr = nullptr;                 // as cls
    Engine::Object* engine = nullptr;    // set for engine objects
    std::weak_ptr<Engine::Object> weak;  // liveness of engine objects
    std::shared_ptr<void> owned;         // set for owned objects
};

namespace Detail {
// The ObjectBox at index, or null when the value is not a bound object.
ObjectBox* TestBox(lua_State* L, int index);
// Pushes a new (or the cached) userdata for the object; cls must be bound.
void PushBox(lua_State* L, const ClassInfo* cls, void* ptr, Engine::Object* engine,
             std::shared_ptr<void> owned);
// Walks from the box's class to target; null when target is not a base. Raises the destroyed
// error for dead engine objects.
void* CastBox(lua_State* L, ObjectBox* box, const ClassInfo* target);
[[noreturn]] void NotBound(lua_State* L, const char* typeName);
bool IsDead(const ObjectBox* box);
}  // namespace Detail

template <class T>
const ClassInfo* ClassOf() {
    static const ClassInfo* cached = nullptr;
    static unsigned generation = 0;
    const unsigned now = ClassRegistry::Generation();
    if (generation != now) {
        cached = ClassRegistry::Find(typeid(T));
        if (cached) {
            generation = now;
        }
    }
    return cached;
}

template <class T>
void PushObject(lua_State* L, T* object) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    if constexpr (std::is_base_of_v<Engine::Object, T>) {
        auto* base = static_cast<Engine::Object*>(object);
        if (const ClassInfo* dynamic = ClassRegistry::Find(typeid(*base))) {
            Detail::PushBox(L, dynamic, dynamic_cast<void*>(base), base, nullptr);
            return;
        }
        const ClassInfo* cls = ClassOf<T>();
        if (!cls) {
            Detail::NotBound(L, typeid(T).name());
        }
        Detail::PushBox(L, cls, static_cast<void*>(object), base, nullptr);
    } else {
        const ClassInfo* cls = ClassOf<T>();
        if (!cls) {
            Detail::NotBound(L, typeid(T).name());
        }
        Detail::PushBox(L, cls, const_cast<void*>(static_cast<const void*>(object)), nullptr, nullptr);
    }
}

template <class T>
void PushShared(lua_State* L, std::shared_ptr<T> object) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    const ClassInfo* cls = ClassOf<T>();
    if (!cls) {
        Detail::NotBound(L, typeid(T).name());
    }
    T* raw = object.get();
    Detail::PushBox(L, cls, static_cast<void*>(raw), nullptr, std::move(object));
}

// The object at index as T*, null for nil; raises for other values and dead objects.
template <class T>
T* GetObject(lua_State* L, int index, const char* fn, bool allowNil) {
    if (allowNil && lua_isnil(L, index)) {
        return nullptr;
    }
    const ClassInfo* target = ClassOf<T>();
    ObjectBox* box = Detail::TestBox(L, index);
    if (!box || !target) {
        ArgError(L, index, fn, target ? target->name.c_str() : typeid(T).name());
    }
    void* p = Detail::CastBox(L, box, target);
    if (!p) {
        ArgError(L, index, fn, target->name.c_str());
    }
    return static_cast<T*>(p);
}

template <class T>
bool IsObject(lua_State* L, int index, bool allowNil) {
    if (allowNil && lua_isnil(L, index)) {
        return true;
    }
    ObjectBox* box = Detail::TestBox(L, index);
    const ClassInfo* target = ClassOf<T>();
    if (!box || !target) {
        return false;
    }
    for (const ClassInfo* c = box->cls; c; c = c->parent) {
        if (c == target) {
            return true;
        }
    }
    return false;
}

template <class T>
struct Traits<T*, std::enable_if_t<std::is_class_v<T>>> {
    static constexpr bool defined = true;
    static const char* Name() {
        const ClassInfo* c = ClassOf<T>();
        return c ? c->name.c_str() : "object";
    }
    static bool Is(lua_State* L, int i) { return IsObject<T>(L, i, true); }
    static T* Get(lua_State* L, int i, const char* fn) {
        if (lua_isnone(L, i)) {
            ArgError(L, i, fn, Name());
        }
        return GetObject<T>(L, i, fn, true);
    }
    static void Push(lua_State* L, T* v) { PushObject<T>(L, v); }
};

template <class T>
struct Traits<std::shared_ptr<T>, std::enable_if_t<std::is_class_v<T>>> {
    static constexpr bool defined = true;
    static const char* Name() { return Traits<T*>::Name(); }
    static bool Is(lua_State* L, int i) { return IsObject<T>(L, i, true); }
    static std::shared_ptr<T> Get(lua_State* L, int i, const char* fn) {
        T* raw = Traits<T*>::Get(L, i, fn);
        if (!raw) {
            return nullptr;
        }
        ObjectBox* box = Detail::TestBox(L, i);
        if (box->owned) {
            return std::shared_ptr<T>(box->owned, raw);
        }
        ArgMessage(L, i, fn, "object is not shared");
    }
    static void Push(lua_State* L, const std::shared_ptr<T>& v) { PushShared<T>(L, v); }
};

// Weak engine handles held by native code: read as the object (nil once destroyed).
template <class T>
struct Traits<Engine::Ref<T>, std::enable_if_t<std::is_base_of_v<Engine::Object, T>>> {
    static constexpr bool defined = true;
    static const char* Name() { return Traits<T*>::Name(); }
    static bool Is(lua_State* L, int i) { return IsObject<T>(L, i, true); }
    static Engine::Ref<T> Get(lua_State* L, int i, const char* fn) {
        return Engine::Ref<T>(Traits<T*>::Get(L, i, fn));
    }
    static void Push(lua_State* L, const Engine::Ref<T>& v) { PushObject<T>(L, v.Get()); }
};

// Bound classes by reference: never nil.
template <class T>
struct RefTraits {
    static constexpr bool defined = true;
    static const char* Name() { return Traits<T*>::Name(); }
    static bool Is(lua_State* L, int i) { return IsObject<T>(L, i, false); }
    static T& Get(lua_State* L, int i, const char* fn) { return *GetObject<T>(L, i, fn, false); }
    static void Push(lua_State* L, T& v) { PushObject<T>(L, &v); }
};

}  // namespace Script
