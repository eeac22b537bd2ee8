#include "script/ScriptSandbox.h"

#include <string>

#include "engine/Log.h"
#include "script/ObjectHandle.h"

namespace Script::Sandbox {

namespace {
char kOriginalKey = 0;            // shadow metatable field: the script's metatable it stands for
char kShadowsKey = 0;             // registry: weak table of script metatables -> their shadows
constexpr int kReservedSlot = 5;  // load's slot for the reader's last piece

// ---- load: text only, from a string or a reader function ----
const char* ReadPiece(lua_State* L, void*, size_t* size) {
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1)) {
        luaL_error(L, "reader function must return a string");
    }
    lua_replace(L, kReservedSlot);
    return lua_tolstring(L, kReservedSlot, size);
}

// load(chunk [, chunkname [, mode [, env]]]): the mode is always "t", whatever is asked.
int TextOnlyLoad(lua_State* L) {
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    const int env = lua_isnone(L, 4) ? 0 : 4;
    int status;
    if (text) {
        const char* name = luaL_optstring(L, 2, text);
        status = luaL_loadbufferx(L, text, length, name, "t");
    } else {
        const char* name = luaL_optstring(L, 2, "=(load)");
        luaL_checktype(L, 1, LUA_TFUNCTION);
        lua_settop(L, kReservedSlot);
        status = lua_load(L, ReadPiece, nullptr, name, "t");
    }
    if (status != LUA_OK) {
        luaL_pushfail(L);
        lua_insert(L, -2);
        return 2;
    }
    if (env != 0) {
        lua_pushvalue(L, env);
        if (!lua_setupvalue(L, -2, 1)) {
            lua_pop(L, 1);
        }
    }
    return 1;
}

// ---- pcall / xpcall: a tripped guard passes through every protected call ----
int FinishProtected(lua_State* L, int status, lua_KContext extra) {
    if (GuardTripped(L)) {
        RaiseGuard(L);
    }
    if (status != LUA_OK && status != LUA_YIELD) {
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return lua_gettop(L) - static_cast<int>(extra);
}

int GuardedPcall(lua_State* L) {
    luaL_checkany(L, 1);
    lua_pushboolean(L, 1);
    lua_insert(L, 1);
    const int status = lua_pcallk(L, lua_gettop(L) - 2, LUA_MULTRET, 0, 0, FinishProtected);
    return FinishProtected(L, status, 0);
}

// The script's message handler, skipped once the guard has tripped: the guard's error is raised
// from the hook, where Lua runs the handler with hooks off, so an endless handler would never
// be stopped.
int GuardedHandler(lua_State* L) {
    if (GuardTripped(L)) {
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int GuardedXpcall(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, GuardedHandler, 1);
    lua_replace(L, 2);
    lua_pushboolean(L, 1);
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 2);  // true, function below the arguments; the handler stays at 2
    const int status = lua_pcallk(L, n - 2, LUA_MULTRET, 2, 2, FinishProtected);
    return FinishProtected(L, status, 2);
}

// ---- coroutines: the current hook on every resumption, a tripped guard passes through ----
int GuardedResume(lua_State* L) {
    if (lua_State* co = lua_tothread(L, 1)) {
        SyncHook(L, co);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    if (GuardTripped(L)) {
        RaiseGuard(L);
    }
    return lua_gettop(L);
}

int WrappedCall(lua_State* L) {
    if (lua_State* co = lua_tothread(L, lua_upvalueindex(2))) {
        SyncHook(L, co);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    if (GuardTripped(L)) {
        RaiseGuard(L);
    }
    return lua_gettop(L);
}

int GuardedWrap(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    if (!lua_getupvalue(L, -1, 1)) {  // the coroutine the library's wrapper resumes
        lua_pushnil(L);
    } else if (!lua_isthread(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    lua_pushcclosure(L, WrappedCall, 2);
    return 1;
}

// ---- finalisers: run on a coroutine, where the count hook is active ----
// Lua runs __gc with hooks off, so an object whose metatable has a finaliser gets a shadow
// metatable instead: a copy of the script's one whose __gc is the trampoline below, which calls
// whatever the script's metatable holds as __gc at that time, on a coroutine, under the budget.
// getmetatable still answers the script's metatable (the shadow's __metatable). Metamethods
// added to such a metatable after setmetatable do not reach the objects made before.
int FinaliserTrampoline(lua_State* L) {
    if (!lua_getmetatable(L, 1) || lua_rawgetp(L, -1, &kOriginalKey) != LUA_TTABLE) {
        return 0;
    }
    lua_pushliteral(L, "__gc");
    if (lua_rawget(L, -2) == LUA_TNIL) {
        return 0;
    }
    ScriptEntry entry(L);
    lua_State* co = lua_newthread(L);
    SyncHook(L, co);
    lua_pushvalue(L, -2);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 2);
    int results = 0;
    const int status = lua_resume(co, L, 1, &results);
    if (status == LUA_YIELD) {
        Engine::Debug::LogError("script finaliser: a finaliser cannot yield");
    } else if (status != LUA_OK) {
        size_t n = 0;
        const char* message = luaL_tolstring(co, -1, &n);
        Engine::Debug::LogError("script finaliser: " + std::string(message, n));
    }
    lua_resetthread(co);
    return 0;
}

// Replaces the metatable at index (which has a __gc) by its shadow, made or refreshed.
void PushShadow(lua_State* L, int mt) {
    mt = lua_absindex(L, mt);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kShadowsKey) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_createtable(L, 0, 1);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kShadowsKey);
    }
    const int shadows = lua_gettop(L);
    lua_pushvalue(L, mt);
    if (lua_rawget(L, shadows) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, mt);
        lua_pushvalue(L, -2);
        lua_rawset(L, shadows);
    }
    const int shadow = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, mt) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, shadow);
    }
    lua_pushliteral(L, "__gc");
    lua_pushcfunction(L, FinaliserTrampoline);
    lua_rawset(L, shadow);
    lua_pushvalue(L, mt);
    lua_rawsetp(L, shadow, &kOriginalKey);
    lua_pushliteral(L, "__metatable");
    if (lua_rawget(L, mt) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_pushliteral(L, "__metatable");
        lua_pushvalue(L, mt);
        lua_rawset(L, shadow);
    } else {
        lua_pop(L, 1);
    }
    lua_replace(L, mt);
    lua_settop(L, mt);
}

// Whether the table at index has a shadow metatable that only hides the script's own one.
bool HasOpenShadow(lua_State* L, int index) {
    if (!lua_getmetatable(L, index)) {
        return false;
    }
    bool open = false;
    if (lua_rawgetp(L, -1, &kOriginalKey) == LUA_TTABLE) {
        lua_pushliteral(L, "__metatable");
        open = lua_rawget(L, -2) == LUA_TNIL;
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return open;
}

// setmetatable(table, mt): as the library's, with a finaliser behind the trampoline.
int GuardedSetmetatable(lua_State* L) {
    const int type = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argexpected(L, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table");
    if (luaL_getmetafield(L, 1, "__metatable") != LUA_TNIL && !HasOpenShadow(L, 1)) {
        return luaL_error(L, "cannot change a protected metatable");
    }
    lua_settop(L, 2);
    if (type == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        const bool finaliser = lua_rawget(L, 2) != LUA_TNIL;
        lua_pop(L, 1);
        if (finaliser) {
            PushShadow(L, 2);
        }
    }
    lua_setmetatable(L, 1);
    return 1;
}

// isnull(v): nil, a destroyed engine object, or a value whose metatable says so.
int IsNull(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        lua_pushboolean(L, 1);
        return 1;
    }
    if (ObjectBox* box = Detail::TestBox(L, 1)) {
        lua_pushboolean(L, Detail::IsDead(box));
        return 1;
    }
    if (lua_getmetatable(L, 1)) {
        lua_pushliteral(L, "__isnull");
        if (lua_rawget(L, -2) != LUA_TFUNCTION) {
            lua_pushboolean(L, 0);
            return 1;
        }
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        lua_pushboolean(L, lua_toboolean(L, -1));
        return 1;
    }
    lua_pushboolean(L, 0);
    return 1;
}

void Replace(lua_State* L, const char* table, const char* name, lua_CFunction fn, bool keepOriginal) {
    if (table) {
        lua_getglobal(L, table);
    } else {
        lua_pushglobaltable(L);
    }
    if (keepOriginal) {
        lua_getfield(L, -1, name);
        lua_pushcclosure(L, fn, 1);
    } else {
        lua_pushcfunction(L, fn);
    }
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}
}  // namespace

void Install(lua_State* L) {
    // debug: traceback only. The table is replaced in package.loaded too, so require finds it.
    lua_getglobal(L, LUA_DBLIBNAME);
    lua_createtable(L, 0, 1);
    lua_getfield(L, -2, "traceback");
    lua_setfield(L, -2, "traceback");
    lua_pushvalue(L, -1);
    lua_setglobal(L, LUA_DBLIBNAME);
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_insert(L, -2);
    lua_setfield(L, -2, LUA_DBLIBNAME);
    lua_pop(L, 2);

    Replace(L, nullptr, "load", TextOnlyLoad, false);
    Replace(L, nullptr, "pcall", GuardedPcall, false);
    Replace(L, nullptr, "xpcall", GuardedXpcall, false);
    Replace(L, nullptr, "setmetatable", GuardedSetmetatable, false);
    Replace(L, LUA_COLIBNAME, "resume", GuardedResume, true);
    Replace(L, LUA_COLIBNAME, "wrap", GuardedWrap, true);
    lua_pushcfunction(L, IsNull);
    lua_setglobal(L, "isnull");
}

bool GetScriptMetatable(lua_State* L, int index) {
    if (!lua_getmetatable(L, index)) {
        return false;
    }
    if (lua_rawgetp(L, -1, &kOriginalKey) == LUA_TTABLE) {
        lua_remove(L, -2);
    } else {
        lua_pop(L, 1);
    }
    return true;
}

void Protect(lua_State* L, int metatable) {
    metatable = lua_absindex(L, metatable);
    lua_pushliteral(L, "protected");
    lua_setfield(L, metatable, "__metatable");
}

}  // namespace Script::Sandbox
