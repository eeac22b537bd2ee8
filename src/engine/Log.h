#pragma once
// The engine log.
//
//   Engine::Debug::Log("text");  LogWarning, LogError, LogAssertion, LogException
//
// Every message goes to the console sink (ordinary messages to stdout; warnings, errors,
// asserts and exceptions to stderr; colour markup "<color=#RRGGBBAA>..</color>" turned into
// terminal colours when that stream is a terminal, stripped otherwise), to the any-thread
// listeners on the calling thread, and — only when logged on the main thread — to the
// main-thread listeners. Listener lists may be changed from any thread.
// The unhandled-exception event carries the text of exceptions that escaped a worker thread
// (RunReportingUnhandled, engine/UnhandledException.h) or were reported with
// RaiseUnhandledException.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "engine/UnhandledException.h"

namespace Engine {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

using LogCallback =
    std::function<void(const std::string& condition, const std::string& stackTrace, LogType type)>;
using UnhandledExceptionCallback = std::function<void(const std::string& exceptionText)>;

class Debug {
public:
    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    static void LogAssertion(std::string_view message);
    static void LogException(const std::exception& e);
    static void LogException(const std::exception_ptr& e);
    static void Write(LogType type, std::string_view message);
};

class LogEvents {
public:
    static int AddMainThreadListener(LogCallback callback);
    static void RemoveMainThreadListener(int id);
    static int AddThreadedListener(LogCallback callback);
    static void RemoveThreadedListener(int id);
    static int AddUnhandledExceptionListener(UnhandledExceptionCallback callback);
    static void RemoveUnhandledExceptionListener(int id);
    // Reports an exception that nothing caught (any thread).
    static void RaiseUnhandledException(const std::string& exceptionText);
    static void SetConsoleOutput(bool enabled);
    static bool ConsoleOutput();
};

// Describes an exception object for logs: its type name and what().
std::string DescribeException(const std::exception& e);

// Terminal rendering of colour markup (exposed for tests).
std::string RenderColorMarkup(std::string_view text, bool ansi);

}  // namespace Engine
