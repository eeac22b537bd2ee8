#include "script/ErrorObject.h"

#include <new>

#include "engine/Log.h"
#include "script/ScriptError.h"
#include "script/ScriptSandbox.h"

namespace Script {

namespace {
const char* const kExceptionClass = "Exception";
const char* const kNativeBox = "Script.NativeError";

struct NativeBox {
    std::exception_ptr error;
};

// Leaves an empty box without a metatable: a second call does nothing.
int NativeBoxGc(lua_State* L) {
    if (auto* box = static_cast<NativeBox*>(luaL_testudata(L, 1, kNativeBox))) {
        box->~NativeBox();
        new (box) NativeBox{};
        lua_pushnil(L);
        lua_setmetatable(L, 1);
    }
    return 0;
}

int ExceptionToString(lua_State* L) {
    lua_getfield(L, 1, "Message");
    if (!lua_isstring(L, -1)) {
        lua_pushliteral(L, "script error");
    }
    return 1;
}

void PushObject(lua_State* L, const std::string& message, const std::string& type) {
    lua_createtable(L, 0, 6);
    lua_pushlstring(L, message.data(), message.size());
    lua_setfield(L, -2, "Message");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "StackTrace");
    lua_pushlstring(L, type.data(), type.size());
    lua_setfield(L, -2, "Type");
    luaL_setmetatable(L, kExceptionClass);
}
}  // namespace

void ErrorObject::Register(lua_State* L) {
    luaL_newmetatable(L, kNativeBox);
    lua_pushcfunction(L, NativeBoxGc);
    lua_setfield(L, -2, "__gc");
    Sandbox::Protect(L, -1);
    lua_pop(L, 1);
    luaL_newmetatable(L, kExceptionClass);
    lua_pushcfunction(L, ExceptionToString);
    lua_setfield(L, -2, "__tostring");
    Sandbox::Protect(L, -1);
    lua_pop(L, 1);
}

void ErrorObject::PushNative(lua_State* L, std::exception_ptr error) {
    std::string message = "native error";
    std::string type = "native";
    try {
        std::rethrow_exception(error);
    } catch (const ScriptException& e) {
        message = e.Message();
        type = "ScriptException";
    } catch (const std::exception& e) {
        message = e.what();
        type = Engine::DescribeException(e);
        type = type.substr(0, type.find(':'));
    } catch (...) {
    }
    PushObject(L, message, type);
    lua_pushliteral(L, "native");
    lua_setfield(L, -2, "Source");
    auto* box = static_cast<NativeBox*>(lua_newuserdatauv(L, sizeof(NativeBox), 0));
    new (box) NativeBox{std::move(error)};
    luaL_setmetatable(L, kNativeBox);
    lua_setfield(L, -2, "__native");
}

void ErrorObject::PushMessage(lua_State* L, const std::string& message) {
    PushObject(L, message, "ScriptError");
    lua_pushliteral(L, "script");
    lua_setfield(L, -2, "Source");
}

void ErrorObject::RaiseNative(lua_State* L, std::exception_ptr error) {
    PushNative(L, std::move(error));
    lua_error(L);
    std::terminate();  // lua_error does not return
}

bool ErrorObject::Is(lua_State* L, int index) {
    if (!lua_istable(L, index) || !lua_getmetatable(L, index)) {
        return false;
    }
    luaL_getmetatable(L, kExceptionClass);
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}

int ErrorObject::MessageHandler(lua_State* L) {
    if (!Is(L, 1)) {
        std::string message;
        if (lua_type(L, 1) == LUA_TSTRING) {
            message = lua_tostring(L, 1);
        } else {
            size_t n = 0;
            const char* s = luaL_tolstring(L, 1, &n);
            message.assign(s, n);
            lua_pop(L, 1);
        }
        PushMessage(L, message);
        lua_replace(L, 1);
    }
    lua_getfield(L, 1, "StackTrace");
    const bool empty = !lua_isstring(L, -1) || lua_rawlen(L, -1) == 0;
    lua_pop(L, 1);
    if (empty) {
        luaL_traceback(L, L, nullptr, 1);
        lua_setfield(L, 1, "StackTrace");
    }
    lua_settop(L, 1);
    return 1;
}

std::exception_ptr ErrorObject::ToException(lua_State* L, int index) {
    index = lua_absindex(L, index);
    if (!Is(L, index)) {
        size_t n = 0;
        const char* s = luaL_tolstring(L, index, &n);
        std::string message(s, n);
        lua_pop(L, 1);
        return std::make_exception_ptr(ScriptException(message, ""));
    }
    auto field = [&](const char* name) {
        lua_getfield(L, index, name);
        std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return value;
    };
    std::exception_ptr inner;
    lua_getfield(L, index, "__native");
    if (auto* box = static_cast<NativeBox*>(luaL_testudata(L, -1, kNativeBox))) {
        inner = box->error;
    }
    lua_pop(L, 1);
    return std::make_exception_ptr(ScriptException(field("Message"), field("StackTrace"), inner));
}

}  // namespace Script
