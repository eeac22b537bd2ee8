#pragma once
// Error objects: how an error looks on each side of the language border.
//
// A C++ exception escaping a bound function becomes a Lua error object (a table of class
// "Exception": Message, StackTrace, InnerException, Source, Type; tostring gives the message)
// that also carries the exception itself, so a script error that travels back into C++
// surfaces as a ScriptException whose inner error is the original exception. Used by the
// binding wrappers and ScriptDomain; main thread.
#include <exception>
#include <string>

#include <lua.hpp>

namespace Script {

class ErrorObject {
public:
    // Pushes an error object for a C++ exception.
    static void PushNative(lua_State* L, std::exception_ptr error);
    // Pushes an error object for a message (with no traceback yet).
    static void PushMessage(lua_State* L, const std::string& message);
    // Raises a C++ exception as a Lua error (does not return).
    [[noreturn]] static void RaiseNative(lua_State* L, std::exception_ptr error);
    static bool Is(lua_State* L, int index);
    // The message handler of protected calls: turns any error value into an error object
    // with its traceback filled in.
    static int MessageHandler(lua_State* L);
    // Converts the error object at index into a ScriptException (as exception_ptr).
    static std::exception_ptr ToException(lua_State* L, int index);
    static void Register(lua_State* L);
};

}  // namespace Script
