// Sections: boxes of bound objects and their finalisers; class, static and inherited member
// look-up (ClassIndex/ClassNewIndex, StaticIndex); overload sets; events (Owner.Event:Add/Remove);
// LuaTraits support (argument errors, callable boxes, overload dispatch, pushing and casting
// boxes); class creation (namespaces, class tables, parents, methods, accessors).
#include "script/Binding.h"

#include <cstring>

#include "engine/GameObject.h"
#include "engine/ServiceState.h"
#include "script/ScriptClass.h"
#include "script/ScriptSandbox.h"

namespace Script {

namespace {
// Lets Lua scripts use C++ objects through userdata boxes whose metatables find members at run
// time. CreateClass builds a class's metatable and stores it in the registry under its ClassInfo
// pointer; SetParent, AddMethod and AddAccessor then fill in what ClassIndex, ClassNewIndex and
// CastBox look up. PushBox attaches that metatable to new boxes, so a class must be created before
// its first object is pushed. Metatables hold plain pointers to ClassInfo and Accessor objects,
// which must therefore outlive the Lua state. Overload sets, callables and events are userdata
// with finalisers of their own, recognised by metatable identity.
char kInfoKey = 0;       // metatable field: the ClassInfo of a bound class
char kCallableKey = 0;   // registry: metatable of callable boxes
char kHandlesKey = 0;    // registry: weak cache of engine-object userdata by instance id
char kOverloadsKey = 0;  // registry: metatable of overload sets
char kEventKey = 0;      // registry: metatable of events

// Owns the accessors of static properties, while Lua holds just light userdata pointing at them.
// Each sits behind its own unique_ptr, so growth of the vector does not move an accessor that Lua
// already points to.
struct StaticAccessors {
    std::vector<std::unique_ptr<Accessor>> accessors;
};
Engine::ServiceState<StaticAccessors> s_static;

// Finalisers check their own type and leave an empty value without a metatable, so a second
// call (or one with another value) does nothing and a revived value is refused by every check.
int BoxGc(lua_State* L) {
    if (auto* box = Detail::TestBox(L, 1)) {
        box->~ObjectBox();
        new (box) ObjectBox{};
        lua_pushnil(L);
        lua_setmetatable(L, 1);
    }
    return 0;
}

// True when the value is a userdata whose metatable is the very table stored under key. The
// comparison is raw, so no metamethod runs, and the stack is left as it was. The finalisers need
// it before they cast, because the memory layout depends on which metatable the value carries.
bool HasRegistryMetatable(lua_State* L, int index, const void* key) {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) {
        return false;
    }
    lua_rawgetp(L, LUA_REGISTRYINDEX, key);
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}

// Two boxes are equal when they refer to the same native object. The engine pointer is preferred
// over ptr, so engine handles compare by object and not by the typed pointer they carry. Two
// separate handles to one destroyed object are unequal, but Lua skips __eq when both operands are
// the same userdata.
int BoxEq(lua_State* L) {
    ObjectBox* a = Detail::TestBox(L, 1);
    ObjectBox* b = Detail::TestBox(L, 2);
    if (!a || !b) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const void* pa = a->engine ? static_cast<const void*>(a->engine) : a->ptr;
    const void* pb = b->engine ? static_cast<const void*>(b->engine) : b->ptr;
    lua_pushboolean(L, pa == pb && !Detail::IsDead(a));
    return 1;
}

// A live engine object prints as its class name and instance id, for example "Door(12)"; other
// boxes print their address. Death is tested first because the engine pointer may not be
// dereferenced afterwards.
int BoxToString(lua_State* L) {
    ObjectBox* box = Detail::TestBox(L, 1);
    if (!box || Detail::IsDead(box)) {
        lua_pushliteral(L, "null");
    } else if (box->engine) {
        lua_pushfstring(L, "%s(%d)", box->cls->name.c_str(), box->engine->GetInstanceID());
    } else {
        lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->ptr);
    }
    return 1;
}

// A value that is not a box counts as null too, which includes a box whose finaliser has already
// run, since that one lost its metatable.
int BoxIsNull(lua_State* L) {
    ObjectBox* box = Detail::TestBox(L, 1);
    lua_pushboolean(L, !box || Detail::IsDead(box));
    return 1;
}

// Finds key in the named accessor/method table of info's ancestors; caches it in own table.
bool FindInherited(lua_State* L, const ClassInfo* info, const char* tableName, int ownTable) {
    // Needs the key at stack index 2 and a registered metatable for each ancestor. The nearest
    // ancestor wins. A hit leaves the value on the stack, a miss leaves the stack unchanged.
    for (const ClassInfo* p = info->parent; p; p = p->parent) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, p);
        lua_getfield(L, -1, tableName);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1)) {
            // The value takes the slot of the ancestor's metatable, so one pop leaves it alone on
            // top.
            lua_replace(L, -3);
            lua_pop(L, 1);
            lua_pushvalue(L, 2);
            lua_pushvalue(L, -2);
            // The next look-up of this key stops at the class's own table. The copy is not
            // refreshed, so replacing the ancestor's member after this point does not reach the
            // derived class.
            lua_rawset(L, ownTable);
            return true;
        }
        lua_pop(L, 3);
    }
    return false;
}

// __index(object, key): methods, then property getters, own class first, then the bases.
int ClassIndex(lua_State* L) {
    // The upvalues are the class's own methods, its own getters and its ClassInfo, in the order
    // CreateClass pushes them.
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) {
        return 1;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TLIGHTUSERDATA) {
        const auto* accessor = static_cast<const Accessor*>(lua_touserdata(L, -1));
        return accessor->call(L, *accessor);
    }
    lua_pop(L, 1);
    const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
    // The whole parent chain is searched for methods before any inherited getter, so a
    // grandparent's method hides a parent's property of the same name.
    if (FindInherited(L, info, "__methods", lua_upvalueindex(1))) {
        return 1;
    }
    if (FindInherited(L, info, "__getters", lua_upvalueindex(2))) {
        const auto* accessor = static_cast<const Accessor*>(lua_touserdata(L, -1));
        return accessor->call(L, *accessor);
    }
    // Reached when no member matched. A destroyed object is reported as such first, since that
    // tells a script author more than a missing member would.
    ObjectBox* box = Detail::TestBox(L, 1);
    if (box && Detail::IsDead(box)) {
        return luaL_error(L, "attempt to use a destroyed %s", info->name.c_str());
    }
    // Unknown keys that begin with two underscores give nil instead of an error, so code can probe
    // a box for a special field.
    if (lua_type(L, 2) == LUA_TSTRING && std::strncmp(lua_tostring(L, 2), "__", 2) == 0) {
        return 0;
    }
    return luaL_error(L, "%s has no member '%s'", info->name.c_str(), luaL_tolstring(L, 2, nullptr));
}

// The call arrives as (object, key, value). Own setters are tried first, then those of each
// ancestor; unlike reads, an inherited hit is not cached. A key without a setter is an error, so
// scripts cannot add fields to a box.
int ClassNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        const auto* accessor = static_cast<const Accessor*>(lua_touserdata(L, -1));
        // The light userdata is popped before the call so that the setter sees just object, key
        // and value, with the value at index 3.
        lua_pop(L, 1);
        return accessor->call(L, *accessor);
    }
    lua_pop(L, 1);
    const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
    for (const ClassInfo* p = info->parent; p; p = p->parent) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, p);
        lua_getfield(L, -1, "__setters");
        lua_pushvalue(L, 2);
        if (lua_rawget(L, -2) == LUA_TLIGHTUSERDATA) {
            const auto* accessor = static_cast<const Accessor*>(lua_touserdata(L, -1));
            lua_pop(L, 3);
            return accessor->call(L, *accessor);
        }
        lua_pop(L, 3);
    }
    ObjectBox* box = Detail::TestBox(L, 1);
    if (box && Detail::IsDead(box)) {
        return luaL_error(L, "attempt to use a destroyed %s", info->name.c_str());
    }
    return luaL_error(L, "cannot assign '%s' of %s (no such writable member)", luaL_tolstring(L, 2, nullptr),
                      info->name.c_str());
}

// Static property access on class and namespace tables.
int StaticIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        const auto* accessor = static_cast<const Accessor*>(lua_touserdata(L, -1));
        return accessor->call(L, *accessor);
    }
    // No result means nil, so an unknown name on a class or namespace table reads like a missing
    // field of a plain table.
    return 0;
}

// Runs for keys the table does not hold yet. A setter takes the value, a getter without a setter
// makes the write an error, and any other key becomes an ordinary field.
int StaticNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
        const auto* accessor = static_cast<const Accessor*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        return accessor->call(L, *accessor);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(2));  // the getters: a read-only property?
    lua_pushvalue(L, 2);
    if (lua_rawget(L, -2) == LUA_TLIGHTUSERDATA) {
        return luaL_error(L, "property '%s' is read-only", luaL_tolstring(L, 2, nullptr));
    }
    // Drops the look-up leftovers so that key and value are on top. The raw store avoids entering
    // this function again, and later access to the field bypasses both static metamethods because
    // the key now exists.
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

// Destroys the native callable through the type-erased function stored beside it. A null destroy
// means there is nothing to destroy. Clearing the fields and the metatable makes a repeated call
// harmless.
int CallableGc(lua_State* L) {
    if (!HasRegistryMetatable(L, 1, &kCallableKey)) {
        return 0;
    }
    auto* box = static_cast<Detail::CallableBox*>(lua_touserdata(L, 1));
    if (box->destroy) {
        box->destroy(box->object);
    }
    box->destroy = nullptr;
    box->object = nullptr;
    lua_pushnil(L);
    lua_setmetatable(L, 1);
    return 0;
}

// Lives in a userdata that is the second upvalue of the OverloadDispatch closure, so the overloads
// last as long as the function scripts hold.
struct OverloadSet {
    std::vector<Detail::Overload> overloads;
};

int OverloadGc(lua_State* L) {
    if (!HasRegistryMetatable(L, 1, &kOverloadsKey)) {
        return 0;
    }
    auto* set = static_cast<OverloadSet*>(lua_touserdata(L, 1));
    set->~OverloadSet();
    new (set) OverloadSet{};
    lua_pushnil(L);
    lua_setmetatable(L, 1);
    return 0;
}

// The callable metatable stands for all three tables: when it exists, the others are taken to
// exist too. A further table must be created in the same branch, or its own key must be tested, as
// PushEvent does.
void EnsureRegistryTables(lua_State* L) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kCallableKey) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 2);
        lua_pushcfunction(L, CallableGc);
        lua_setfield(L, -2, "__gc");
        Sandbox::Protect(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kCallableKey);
        lua_createtable(L, 0, 2);
        lua_pushcfunction(L, OverloadGc);
        lua_setfield(L, -2, "__gc");
        Sandbox::Protect(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kOverloadsKey);
        lua_createtable(L, 0, 0);
        lua_createtable(L, 0, 1);
        // Weak values keep the cache from holding handles alive. Lua clears such an entry before
        // it runs the userdata's finaliser, so a finalised box is not found here.
        lua_pushliteral(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kHandlesKey);
    } else {
        lua_pop(L, 1);
    }
}

// ---- events: Owner.Event:Add(f) / :Remove(f) ----
struct EventBox {
    std::string name;
    // Receives the state and the stack index of the handler, subscribes it and returns the id that
    // remove later takes.
    std::function<std::int64_t(lua_State*, int)> add;
    std::function<void(std::int64_t)> remove;
};

int EventGc(lua_State* L) {
    if (!HasRegistryMetatable(L, 1, &kEventKey)) {
        return 0;
    }
    auto* event = static_cast<EventBox*>(lua_touserdata(L, 1));
    event->~EventBox();
    new (event) EventBox{};
    lua_pushnil(L);
    lua_setmetatable(L, 1);
    return 0;
}

// Returns the event at argument 1 or raises. Calling with a dot instead of a colon puts the
// handler in that place and ends in this error message.
EventBox* CheckEvent(lua_State* L) {
    if (!lua_getmetatable(L, 1)) {
        luaL_error(L, "events are used as Event:Add(handler) / Event:Remove(handler)");
    }
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kEventKey);
    const bool ok = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    if (!ok) {
        luaL_error(L, "events are used as Event:Add(handler) / Event:Remove(handler)");
    }
    return static_cast<EventBox*>(lua_touserdata(L, 1));
}

int EventAdd(lua_State* L) {
    EventBox* event = CheckEvent(L);
    if (lua_gettop(L) > 2) {
        // The event itself is argument 1 and is not counted: Event:Add(f, g) has three values on
        // the stack and reports 2 given, 1 expected.
        Detail::TooMany(L, (event->name + ":Add").c_str(), 1, lua_gettop(L) - 1);
    }
    if (!lua_isfunction(L, 2)) {
        ArgError(L, 2, (event->name + ":Add").c_str(), "function");
    }
    std::int64_t id = 0;
    std::exception_ptr error;
    try {
        id = event->add(L, 2);
    } catch (const std::exception&) {
        error = std::current_exception();
    }
    // The exception is carried out of the catch block first, so the C++ handler has ended before
    // RaiseNative takes over. The id is recorded after this point, so a failed subscription leaves
    // no entry.
    if (error) {
        ErrorObject::RaiseNative(L, error);
    }
    lua_getiuservalue(L, 1, 1);  // handler -> list of ids
    lua_pushvalue(L, 2);
    if (lua_rawget(L, -2) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_pushinteger(L, id);
    // Ids are appended, so adding one function twice gives a list such as {7, 9}, and each Add
    // needs its own Remove.
    lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2) + 1));
    return 0;
}

// Finds the subscription by the identity of the function value, so a script must pass the same
// function it added; a new closure with the same body does not match. An unknown handler is
// ignored without an error.
int EventRemove(lua_State* L) {
    EventBox* event = CheckEvent(L);
    if (lua_gettop(L) > 2) {
        Detail::TooMany(L, (event->name + ":Remove").c_str(), 1, lua_gettop(L) - 1);
    }
    if (!lua_isfunction(L, 2)) {
        ArgError(L, 2, (event->name + ":Remove").c_str(), "function");
    }
    lua_getiuservalue(L, 1, 1);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, -2) != LUA_TTABLE) {
        return 0;
    }
    const auto n = static_cast<lua_Integer>(lua_rawlen(L, -1));
    // The list stays in the table after its last id is taken out, so a handler removed once too
    // often arrives here with an empty list.
    if (n == 0) {
        return 0;
    }
    lua_rawgeti(L, -1, n);  // the handler's last registration goes first
    const std::int64_t id = lua_tointeger(L, -1);
    lua_pop(L, 1);
    lua_pushnil(L);
    // The id is forgotten before the native remove runs, so an exception there does not leave an
    // id that a second Remove would use again.
    lua_rawseti(L, -2, n);
    std::exception_ptr error;
    try {
        event->remove(id);
    } catch (const std::exception&) {
        error = std::current_exception();
    }
    if (error) {
        ErrorObject::RaiseNative(L, error);
    }
    return 0;
}
}  // namespace

// ---- LuaTraits support ----

const char* TypeNameAt(lua_State* L, int index) {
    if (lua_isnone(L, index)) {
        return "no value";
    }
    if (ObjectBox* box = Detail::TestBox(L, index)) {
        return Detail::IsDead(box) ? "destroyed object" : box->cls->name.c_str();
    }
    if (lua_type(L, index) == LUA_TTABLE || lua_type(L, index) == LUA_TUSERDATA) {
        const int type = luaL_getmetafield(L, index, "__name");
        if (type == LUA_TSTRING) {
            const char* name = lua_tostring(L, -1);
            lua_pop(L, 1);
            return name;  // kept alive by the metatable
        }
        // luaL_getmetafield pushes nothing when the field is missing, so a pop is due just for a
        // field of another type.
        if (type != LUA_TNIL) {
            lua_pop(L, 1);
        }
    }
    return luaL_typename(L, index);
}

namespace {
// A null fn means the running closure carries its name as upvalue 1, the layout PushOverloads also
// uses. Closures that rely on this must keep the name there.
const char* NameOf(lua_State* L, const char* fn) {
    if (fn) {
        return fn;
    }
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    return name ? name : "?";
}
}  // namespace

// A destroyed object gets its own message, as its class may well be the expected one and "expected
// X, got X" would mislead. luaL_error does not return, so the terminate call after it is not
// reached.
void ArgError(lua_State* L, int pos, const char* fn, const char* expected) {
    fn = NameOf(L, fn);
    if (lua_type(L, pos) != LUA_TNONE) {
        if (ObjectBox* box = Detail::TestBox(L, pos); box && Detail::IsDead(box)) {
            luaL_error(L, "bad argument #%d to '%s' (attempt to use a destroyed %s)", pos, fn,
                       box->cls->name.c_str());
        }
    }
    luaL_error(L, "bad argument #%d to '%s' (%s expected, got %s)", pos, fn, expected, TypeNameAt(L, pos));
    std::terminate();
}

void ArgMessage(lua_State* L, int pos, const char* fn, const char* message) {
    fn = NameOf(L, fn);
    luaL_error(L, "bad argument #%d to '%s' (%s)", pos, fn, message);
    std::terminate();
}

namespace Detail {

void TooMany(lua_State* L, const char* fn, int expected, int got) {
    fn = NameOf(L, fn);
    luaL_error(L, "too many arguments to '%s' (expected %d, got %d)", fn, expected, got);
    std::terminate();
}

void NotBound(lua_State* L, const char* typeName) {
    luaL_error(L, "native type %s is not bound to script code", typeName);
    std::terminate();
}

void CallableGone(lua_State* L) {
    luaL_error(L, "native function '%s' is no longer available", NameOf(L, nullptr));
    std::terminate();
}

void* NewCallableBox(lua_State* L, std::size_t size, void (*destroy)(void*)) {
    EnsureRegistryTables(L);
    // Rounds the header up to a multiple of the strictest standard alignment so that the object
    // can follow it in the same block. With an alignment of 16, a 24-byte header becomes (24 + 15)
    // & ~15 = 32.
    const std::size_t header =
        (sizeof(CallableBox) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    auto* box = static_cast<CallableBox*>(lua_newuserdatauv(L, header + size, 0));
    box->destroy = nullptr;  // set once the object is constructed (by the caller, right after)
    box->object = reinterpret_cast<char*>(box) + header;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kCallableKey);
    lua_setmetatable(L, -2);
    box->destroy = destroy;
    return box->object;
}

// The first overload that accepts the arguments is called, so registration order decides when
// several would fit, and a narrower signature has to come before a wider one.
int OverloadDispatch(lua_State* L) {
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    auto* set = static_cast<OverloadSet*>(lua_touserdata(L, lua_upvalueindex(2)));
    for (auto& o : set->overloads) {
        if (o.accepts(L)) {
            return o.call(L, o.callable.get(), name);
        }
    }
    std::string got;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        got += (i > 1 ? ", " : "") + std::string(TypeNameAt(L, i));
    }
    std::string expected;
    for (auto& o : set->overloads) {
        // Joins the signatures: parameters {a, b} and {c} give "(a, b) or (c)".
        expected += expected.empty() ? "(" : " or (";
        for (std::size_t i = 0; i < o.signature.params.size(); ++i) {
            expected += (i ? ", " : "") + o.signature.params[i];
        }
        expected += ")";
    }
    return luaL_error(L, "no overload of '%s' takes (%s); expected %s", name, got.c_str(), expected.c_str());
}

void PushOverloads(lua_State* L, const std::string& name, std::vector<Overload> overloads) {
    EnsureRegistryTables(L);
    lua_pushlstring(L, name.data(), name.size());
    auto* set = static_cast<OverloadSet*>(lua_newuserdatauv(L, sizeof(OverloadSet), 0));
    // The set is constructed before it gets the metatable with the finaliser, so OverloadGc does
    // not meet raw memory.
    new (set) OverloadSet{std::move(overloads)};
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kOverloadsKey);
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, OverloadDispatch, 2);
}

// Returns the box, or null for any other value. The mark is a light userdata under the address of
// kInfoKey in the metatable, a key that a string field cannot collide with. Finalised boxes have
// no metatable and fail here.
ObjectBox* TestBox(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) {
        return nullptr;
    }
    lua_rawgetp(L, -1, &kInfoKey);
    const bool ok = lua_islightuserdata(L, -1);
    lua_pop(L, 2);
    return ok ? static_cast<ObjectBox*>(lua_touserdata(L, index)) : nullptr;
}

bool IsDead(const ObjectBox* box) {
    // The weak pointer must be tested first: once it has expired, the raw engine pointer may
    // dangle and IsDestroyed cannot be called. Boxes without an engine object are never dead by
    // this test.
    return box->engine && (box->weak.expired() || box->engine->IsDestroyed());
}

// Leaves one userdata on the stack. An engine object keeps a single handle while that handle is
// reachable, so scripts can use it as a table key; the class, pointer and owner given on a later
// push are then not used. Other objects get a new box on each push and are matched by BoxEq.
void PushBox(lua_State* L, const ClassInfo* cls, void* ptr, Engine::Object* engine,
             std::shared_ptr<void> owned) {
    EnsureRegistryTables(L);
    if (engine) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kHandlesKey);
        if (lua_rawgeti(L, -1, engine->GetInstanceID()) == LUA_TUSERDATA) {
            ObjectBox* cached = TestBox(L, -1);
            // An instance id alone is not enough: the cached box must still be alive and refer to
            // this same object, otherwise a new one takes its place.
            if (cached && cached->engine == engine && !IsDead(cached)) {
                lua_remove(L, -2);
                return;
            }
        }
        lua_pop(L, 2);
    }
    auto* box = static_cast<ObjectBox*>(lua_newuserdatauv(L, sizeof(ObjectBox), 0));
    new (box) ObjectBox{cls, ptr, engine, {}, std::move(owned)};
    if (engine) {
        // The object must already be managed by a shared_ptr. Otherwise this weak pointer is empty
        // and the new handle counts as destroyed from the start.
        box->weak = engine->weak_from_this();
    }
    // If CreateClass has not run, this pushes nil, and the box ends up without a metatable, so
    // TestBox refuses it.
    lua_rawgetp(L, LUA_REGISTRYINDEX, cls);
    lua_setmetatable(L, -2);
    if (engine) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kHandlesKey);
        lua_pushvalue(L, -2);
        lua_rawseti(L, -2, engine->GetInstanceID());
        lua_pop(L, 1);
    }
}

// Walks from the box's class up to target and converts the pointer at each step, because a base
// may lie at another address inside the object. For C derived from B derived from A, a cast to A
// applies C's toParent, then B's. An unrelated or more derived target gives null; a destroyed
// object raises an error.
void* CastBox(lua_State* L, ObjectBox* box, const ClassInfo* target) {
    if (IsDead(box)) {
        luaL_error(L, "attempt to use a destroyed %s", box->cls->name.c_str());
    }
    void* p = box->ptr;
    for (const ClassInfo* c = box->cls; c; c = c->parent) {
        if (c == target) {
            return p;
        }
        if (!c->toParent) {
            break;
        }
        p = c->toParent(p);
    }
    return nullptr;
}

// Leaves the table for a dotted path on the stack, creating missing parts. "A.B" takes "A" from
// the globals, then "B" from that table; an empty path gives the globals themselves. A value that
// is not a table is replaced on the way.
void PushNamespace(lua_State* L, const std::string& path) {
    lua_pushglobaltable(L);
    std::size_t start = 0;
    while (start < path.size()) {
        auto end = path.find('.', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string part = path.substr(start, end - start);
        lua_pushlstring(L, part.data(), part.size());
        if (lua_rawget(L, -2) != LUA_TTABLE) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        }
        lua_remove(L, -2);
        start = end + 1;
    }
}

void PushClassTable(lua_State* L, const ClassInfo* info) {
    PushNamespace(L, info->fullName);
}

void CreateClass(lua_State* L, ClassInfo* info) {
    EnsureRegistryTables(L);
    // A second call for the same class does nothing, so registration may be repeated on one state.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, info) == LUA_TTABLE) {
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    lua_createtable(L, 0, 12);
    const int mt = lua_gettop(L);
    lua_pushstring(L, info->name.c_str());
    lua_setfield(L, mt, "__name");
    lua_pushlightuserdata(L, info);
    lua_rawsetp(L, mt, &kInfoKey);
    lua_newtable(L);
    lua_setfield(L, mt, "__methods");
    lua_newtable(L);
    lua_setfield(L, mt, "__getters");
    lua_newtable(L);
    lua_setfield(L, mt, "__setters");
    // The closures share these tables with the metatable, so members that AddMethod and
    // AddAccessor put in later are visible to them at once.
    lua_getfield(L, mt, "__methods");
    lua_getfield(L, mt, "__getters");
    lua_pushlightuserdata(L, info);
    lua_pushcclosure(L, ClassIndex, 3);
    lua_setfield(L, mt, "__index");
    lua_getfield(L, mt, "__setters");
    lua_pushlightuserdata(L, info);
    lua_pushcclosure(L, ClassNewIndex, 2);
    lua_setfield(L, mt, "__newindex");
    lua_pushcfunction(L, BoxGc);
    // Lua marks an object for finalisation when its metatable is set, so __gc has to be present
    // before the first box receives this table.
    lua_setfield(L, mt, "__gc");
    lua_pushcfunction(L, BoxEq);
    lua_setfield(L, mt, "__eq");
    lua_pushcfunction(L, BoxToString);
    lua_setfield(L, mt, "__tostring");
    lua_pushcfunction(L, BoxIsNull);
    lua_setfield(L, mt, "__isnull");
    Sandbox::Protect(L, mt);
    lua_rawsetp(L, LUA_REGISTRYINDEX, info);
    // The class table: statics, and the type object scripts pass to AddComponent/GetComponent.
    PushClassTable(L, info);
    lua_pushstring(L, info->fullName.c_str());
    lua_setfield(L, -2, "__native");
    lua_pushlightuserdata(L, info);
    lua_setfield(L, -2, "__classinfo");
    lua_pop(L, 1);
}

// Changes just the C++ links; no Lua table is touched. Look-ups and casts follow them at run time,
// and a class without a parent gets no conversion, which ends the walk in CastBox.
void SetParent(lua_State*, ClassInfo* info, const ClassInfo* parent, void* (*toParent)(void*)) {
    info->parent = parent;
    info->toParent = parent ? toParent : nullptr;
}

// Expects the function on top of the stack and removes it. The class must have been created.
// Adding the same name again replaces the earlier function in both tables.
void AddMethod(lua_State* L, const ClassInfo* info, const std::string& name) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, info);
    lua_getfield(L, -1, "__methods");
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -4);
    lua_rawset(L, -3);
    lua_pop(L, 2);
    // Also reachable from the class table: Class.Method(object, ...).
    PushClassTable(L, info);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

void AddAccessor(lua_State* L, int tableIndex, bool setter, const std::string& key, Accessor* accessor) {
    // The pushes below would shift a relative index, so it is made absolute first.
    tableIndex = lua_absindex(L, tableIndex);
    lua_pushliteral(L, "__getters");
    // A class metatable has its own raw "__getters" table, which tells instance properties from
    // static ones. A class or namespace table lacks it and keeps its accessors one level up, in
    // its metatable.
    const bool isClassMetatable = lua_rawget(L, tableIndex) == LUA_TTABLE;
    lua_pop(L, 1);
    int holder = tableIndex;
    if (!isClassMetatable) {
        // A class or namespace table: its metatable carries the static accessors.
        if (!lua_getmetatable(L, tableIndex)) {
            lua_createtable(L, 0, 4);
            lua_newtable(L);
            lua_setfield(L, -2, "__getters");
            lua_newtable(L);
            lua_setfield(L, -2, "__setters");
            lua_getfield(L, -1, "__getters");
            lua_pushcclosure(L, StaticIndex, 1);
            lua_setfield(L, -2, "__index");
            lua_getfield(L, -1, "__setters");
            lua_getfield(L, -2, "__getters");
            lua_pushcclosure(L, StaticNewIndex, 2);
            lua_setfield(L, -2, "__newindex");
            Sandbox::Protect(L, -1);
            // Setting the metatable pops one copy; the other stays on the stack as holder, just as
            // when lua_getmetatable found an existing one. An existing metatable must already
            // contain the getter and setter tables.
            lua_pushvalue(L, -1);
            lua_setmetatable(L, tableIndex);
        }
        holder = lua_gettop(L);
    }
    lua_getfield(L, holder, setter ? "__setters" : "__getters");
    lua_pushlstring(L, key.data(), key.size());
    lua_pushlightuserdata(L, accessor);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    if (!isClassMetatable) {
        lua_pop(L, 1);
    }
}

// Takes ownership and returns the plain pointer that AddAccessor stores in Lua. It stays valid for
// as long as the ClassInfo keeps its list.
Accessor* OwnAccessor(ClassInfo* info, std::unique_ptr<Accessor> accessor) {
    info->accessors.push_back(std::move(accessor));
    return info->accessors.back().get();
}

Accessor* OwnStaticAccessor(const std::string&, std::unique_ptr<Accessor> accessor) {
    auto& list = s_static.Get().accessors;
    list.push_back(std::move(accessor));
    return list.back().get();
}

}  // namespace Detail

namespace Bind::Detail2 {

// Leaves a new event userdata on the stack. The shared metatable is made on first use; its __index
// is a plain table, so keys other than Add and Remove read as nil.
void PushEvent(lua_State* L, const std::string& name, std::function<std::int64_t(lua_State*, int)> add,
               std::function<void(std::int64_t)> remove) {
    EnsureRegistryTables(L);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kEventKey) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 3);
        lua_pushcfunction(L, EventGc);
        lua_setfield(L, -2, "__gc");
        lua_createtable(L, 0, 2);
        lua_pushcfunction(L, EventAdd);
        lua_setfield(L, -2, "Add");
        lua_pushcfunction(L, EventRemove);
        lua_setfield(L, -2, "Remove");
        lua_setfield(L, -2, "__index");
        lua_pushliteral(L, "Event");
        lua_setfield(L, -2, "__name");
        Sandbox::Protect(L, -1);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kEventKey);
    }
    auto* box = static_cast<EventBox*>(lua_newuserdatauv(L, sizeof(EventBox), 1));
    new (box) EventBox{name, std::move(add), std::move(remove)};
    // Puts the metatable above the userdata, where lua_setmetatable expects it. The box is already
    // constructed, so EventGc can run on it from here on.
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    lua_newtable(L);
    // The user value maps each handler to its list of ids. EventAdd and EventRemove index it
    // without a check, so it must be set before scripts see the event.
    lua_setiuservalue(L, -2, 1);
}

}  // namespace Bind::Detail2

}  // namespace Script
