/*
 * Carries errors across the border between C++ and Lua in both directions. PushNative turns a
 * caught C++ exception into a Lua table with the Exception metatable and keeps the exception
 * itself in a userdata under __native. MessageHandler brings whatever value was raised into the
 * same table form and adds a traceback while the failing calls are still on the stack. ToException
 * makes a ScriptException of the table and takes the boxed exception out again as its inner error.
 * Register has to run first on a state, since the others look the metatables up by name.
 */
#include "script/ErrorObject.h"

#include <new>

#include "engine/Log.h"
#include "script/ScriptError.h"
#include "script/ScriptSandbox.h"

namespace Script {

namespace {
const char* const kExceptionClass = "Exception";
const char* const kNativeBox = "Script.NativeError";

// Lua frees userdata memory without running C++ destructors, so the reference held here is
// released by the __gc function below.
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
    // A script may have overwritten Message, and Lua raises an error of its own when __tostring
    // returns something other than a string.
    if (!lua_isstring(L, -1)) {
        lua_pushliteral(L, "script error");
    }
    return 1;
}

// The members an exception carries: Message, Data (a table), InnerException, TargetSite (the
// native function that failed, when known), StackTrace, HelpLink, Source and Type; the methods
// GetBaseException() (the innermost exception) and ToString() (the text form) come from the
// class.
void PushObject(lua_State* L, const std::string& message, const std::string& type) {
    // Room for eight fields: the six set here plus Source and __native, which PushNative adds.
    lua_createtable(L, 0, 8);
    lua_pushlstring(L, message.data(), message.size());
    lua_setfield(L, -2, "Message");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "StackTrace");
    lua_pushlstring(L, type.data(), type.size());
    lua_setfield(L, -2, "Type");
    lua_newtable(L);
    lua_setfield(L, -2, "Data");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "HelpLink");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "TargetSite");
    luaL_setmetatable(L, kExceptionClass);
}

int GetBaseException(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    // Each round replaces the object on top by its inner one: for A holding B holding C it ends
    // with C. The limit of 100 ends the walk when InnerException links form a circle.
    for (int depth = 0; depth < 100; ++depth) {
        lua_pushliteral(L, "InnerException");
        if (lua_rawget(L, -2) != LUA_TTABLE) {
            lua_pop(L, 1);
            break;
        }
        lua_remove(L, -2);
    }
    return 1;
}

int ExceptionText(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    auto field = [L](const char* name) {
        lua_getfield(L, 1, name);
        std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return value;
    };
    std::string text = field("Type") + ": " + field("Message");
    const std::string trace = field("StackTrace");
    if (!trace.empty()) {
        text += "\n" + trace;
    }
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// The message of a script's own exception object (a table with a text Message, as script
// exception classes make, or a class default), with its class name as type; false for other
// values. Raw reads only: no script code runs.
bool ScriptExceptionMessage(lua_State* L, int index, std::string& message, std::string& type) {
    if (lua_type(L, index) != LUA_TTABLE) {
        return false;
    }
    // A negative index would shift with the pushes that follow.
    index = lua_absindex(L, index);
    const int top = lua_gettop(L);
    lua_pushliteral(L, "Message");
    if (lua_rawget(L, index) != LUA_TSTRING) {
        lua_pop(L, 1);
        if (!lua_getmetatable(L, index)) {
            return false;
        }
        // The default is looked up in the metatable itself, not through its __index. An object
        // without its own Message, whose metatable has Message "no slot" and __name "SaveError",
        // gives those two texts.
        lua_pushliteral(L, "Message");
        if (lua_rawget(L, -2) != LUA_TSTRING) {
            lua_settop(L, top);
            return false;
        }
    }
    message = lua_tostring(L, -1);
    type = "ScriptError";
    if (lua_getmetatable(L, index)) {
        lua_pushliteral(L, "__name");
        if (lua_rawget(L, -2) == LUA_TSTRING) {
            type = lua_tostring(L, -1);
        }
    }
    lua_settop(L, top);
    return true;
}

// Replaces the script exception object at index 1 by an error object with its message.
void AdoptScriptException(lua_State* L, const std::string& message, const std::string& type) {
    PushObject(L, message, type);
    lua_pushliteral(L, "script");
    lua_setfield(L, -2, "Source");
    lua_getfield(L, -1, "Data");
    lua_pushvalue(L, 1);
    lua_setfield(L, -2, "Object");  // the script's own object stays reachable
    lua_pop(L, 1);
    // Done last, because index 1 is still read for Data.Object above.
    lua_replace(L, 1);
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
    lua_pushliteral(L, "Exception");
    lua_setfield(L, -2, "__name");
    // The methods get a table of their own, so a lookup on an error object does not reach
    // __tostring or the other metatable fields.
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, GetBaseException);
    lua_setfield(L, -2, "GetBaseException");
    lua_pushcfunction(L, ExceptionText);
    lua_setfield(L, -2, "ToString");
    lua_setfield(L, -2, "__index");
    Sandbox::Protect(L, -1);
    lua_pop(L, 1);
}

void ErrorObject::PushNative(lua_State* L, std::exception_ptr error) {
    std::string message = "native error";
    std::string type = "native";
    try {
        // Rethrowing is how the type behind an exception_ptr is found; the pointer must not be
        // null. The defaults above stay in force for anything that matches neither typed handler.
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
    // The pseudo-index refers to the running C function; with no upvalue there, the type is not a
    // string and TargetSite stays as it was.
    if (lua_type(L, lua_upvalueindex(1)) == LUA_TSTRING) {  // a bound function's qualified name
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_setfield(L, -2, "TargetSite");
    }
    auto* box = static_cast<NativeBox*>(lua_newuserdatauv(L, sizeof(NativeBox), 0));
    // Constructed before the metatable is set, because __gc would otherwise run the destructor on
    // raw memory.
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
    // lua_getmetatable pushes nothing when it fails, so the early return leaves the stack even.
    // Identity decides below: a script table that merely calls itself Exception is not accepted.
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
        std::string type;
        if (ScriptExceptionMessage(L, 1, message, type)) {
            AdoptScriptException(L, message, type);
        } else {
            if (lua_type(L, 1) == LUA_TSTRING) {
                message = lua_tostring(L, 1);
            } else {
                // luaL_tolstring honours __tostring and pushes its result, so the text is copied
                // before the pop.
                size_t n = 0;
                const char* s = luaL_tolstring(L, 1, &n);
                message.assign(s, n);
                lua_pop(L, 1);
            }
            PushMessage(L, message);
            lua_replace(L, 1);
        }
    }
    lua_getfield(L, 1, "StackTrace");
    // A trace already present is kept, so an error that passes several protected calls still shows
    // where it first arose.
    const bool empty = !lua_isstring(L, -1) || lua_rawlen(L, -1) == 0;
    lua_pop(L, 1);
    if (empty) {
        // Level 1 leaves this handler itself out of the trace.
        luaL_traceback(L, L, nullptr, 1);
        lua_setfield(L, 1, "StackTrace");
    }
    lua_settop(L, 1);
    return 1;
}

std::exception_ptr ErrorObject::ToException(lua_State* L, int index) {
    index = lua_absindex(L, index);
    if (!Is(L, index)) {
        std::string message;
        std::string type;
        if (ScriptExceptionMessage(L, index, message, type)) {
            return std::make_exception_ptr(ScriptException(message, ""));
        }
        size_t n = 0;
        const char* s = luaL_tolstring(L, index, &n);
        message.assign(s, n);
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
    // Null for errors that began in script, which then have no inner error. Copying the
    // exception_ptr shares the exception, so it outlives the box.
    if (auto* box = static_cast<NativeBox*>(luaL_testudata(L, -1, kNativeBox))) {
        inner = box->error;
    }
    lua_pop(L, 1);
    return std::make_exception_ptr(ScriptException(field("Message"), field("StackTrace"), inner));
}

}  // namespace Script
