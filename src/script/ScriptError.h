#pragma once
// ScriptException: a script error seen from C++.
//
// Every call from C++ into Lua goes through ScriptDomain::Call, which turns a Lua error into a
// ScriptException carrying the message, the script traceback (file and line from the
// assembly's symbols) and, when the error started as a C++ exception inside a bound function,
// that exception as the inner error. The reverse direction (a C++ exception raised inside a
// bound function) becomes a Lua error object with the same fields (see ErrorObject.h).
#include <exception>
#include <stdexcept>
#include <string>

namespace Script {

class ScriptException : public std::runtime_error {
public:
    ScriptException(const std::string& message, std::string stackTrace, std::exception_ptr inner = nullptr)
        : std::runtime_error(message), m_stackTrace(std::move(stackTrace)), m_inner(std::move(inner)) {}

    std::string Message() const { return what(); }
    const std::string& StackTrace() const { return m_stackTrace; }
    const std::exception_ptr& InnerException() const { return m_inner; }
    // "message\nstack trace", the form written to the log.
    std::string ToString() const {
        return m_stackTrace.empty() ? Message() : Message() + "\n" + m_stackTrace;
    }

private:
    std::string m_stackTrace;
    std::exception_ptr m_inner;
};

// Bad bytes where an assembly or symbols file was expected.
class AssemblyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Script
