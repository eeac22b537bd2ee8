/*
 * Delivers each log message to the console and to the registered listeners, on the thread that
 * logged it. Debug::Write is the common path: it copies the message into a per-thread buffer,
 * takes the console flag and the current listener lists under one short lock, and calls out after
 * releasing it. Listener lists are replaced rather than edited, so a delivery under way keeps the
 * list it started with. Unhandled-exception listeners have their own list, reached through
 * RaiseUnhandledException and not through Write.
 */
#include "engine/Log.h"

#include <unistd.h>

#include <cxxabi.h>
#include <cstdio>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "engine/StackTrace.h"

namespace Engine {

namespace {
// A listener list is copied on write: adding or removing makes a new vector, and a message
// takes the current one by reference count, so logging allocates nothing.
template <class Callback>
struct ListenerList {
    using Entries = std::vector<std::pair<int, Callback>>;
    // Starts as an empty vector, not null, so readers can iterate without a check.
    std::shared_ptr<const Entries> entries = std::make_shared<const Entries>();
};

// Shared by every thread that logs: guarded by mutex.
struct LogState {
    std::mutex mutex;
    // One counter serves all three lists, so an id passed to the wrong list's Remove matches
    // nothing there.
    int nextId = 1;
    ListenerList<LogCallback> mainThread;
    ListenerList<LogCallback> threaded;
    ListenerList<UnhandledExceptionCallback> unhandled;
    bool console = true;
};
ServiceState<LogState> s_log;
// Separate from LogState's mutex, so a slow terminal doesn't hold up listener changes.
std::mutex s_consoleMutex;

template <class Callback>
int Add(ListenerList<Callback>& list, Callback callback) {
    auto& state = s_log.Get();
    std::lock_guard lock(state.mutex);
    const int id = state.nextId++;
    // Copied under the lock, so two threads adding at once can't lose each other's entry.
    auto copy = std::make_shared<typename ListenerList<Callback>::Entries>(*list.entries);
    copy->emplace_back(id, std::move(callback));
    list.entries = std::move(copy);
    return id;
}
// A delivery that took the old list before the swap may still call the removed listener, so what
// the callback uses must outlive that call. An unknown id leaves the entries as they were.
template <class Callback>
void Remove(ListenerList<Callback>& list, int id) {
    std::lock_guard lock(s_log.Get().mutex);
    auto copy = std::make_shared<typename ListenerList<Callback>::Entries>(*list.entries);
    std::erase_if(*copy, [id](const auto& e) { return e.first == id; });
    list.entries = std::move(copy);
}
template <class Callback>
std::shared_ptr<const typename ListenerList<Callback>::Entries> Snapshot(ListenerList<Callback>& list) {
    // Locks just for the pointer copy; the callbacks run later without the mutex and may add or
    // remove listeners themselves.
    std::lock_guard lock(s_log.Get().mutex);
    return list.entries;
}

// The calling thread's reused message text; a message logged by a listener while another is
// being delivered on the same thread gets its own.
struct ThreadCondition {
    std::string text;
    bool inUse = false;
};
thread_local ThreadCondition t_condition;

// The -1 for other characters is what makes RenderColorMarkup reject a tag.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Warnings, errors, asserts and exceptions go to stderr, ordinary messages to stdout.
void WriteConsole(LogType type, std::string_view message) {
    const bool toStderr = type != LogType::Log;
    // Asked once per process, so redirecting the stream later doesn't change the choice.
    static const bool stdoutIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    static const bool stderrIsTerminal = ::isatty(STDERR_FILENO) == 1;
    const bool isTerminal = toStderr ? stderrIsTerminal : stdoutIsTerminal;
    std::string line = RenderColorMarkup(message, isTerminal);
    if (isTerminal && (type == LogType::Warning)) line = "\x1b[33m" + line + "\x1b[0m";
    if (isTerminal && (type == LogType::Error || type == LogType::Exception || type == LogType::Assert))
        line = "\x1b[31m" + line + "\x1b[0m";
    line.push_back('\n');
    std::FILE* stream = toStderr ? stderr : stdout;
    // The line is complete before the lock is taken and goes out in one write, so lines from
    // different threads don't mix.
    std::lock_guard lock(s_consoleMutex);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}
}  // namespace

// With ansi, "<color=#FF8000>hi</color>" becomes the escape for 255;128;0, then "hi", then a
// reset; without it, just "hi". A tag that isn't valid is copied through as plain text, while a
// closing tag is consumed even when no opening one came before.
std::string RenderColorMarkup(std::string_view text, bool ansi) {
    static constexpr std::string_view open = "<color=#";
    static constexpr std::string_view close = "</color>";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, open.size(), open) == 0) {
            size_t end = text.find('>', i);
            // With no '>' in the rest of the text hex stays empty, and the length check below
            // rejects the tag.
            std::string_view hex = end == std::string_view::npos
                                       ? std::string_view{}
                                       : text.substr(i + open.size(), end - i - open.size());
            bool valid = (hex.size() == 6 || hex.size() == 8);
            for (char c : hex)
                valid = valid && HexDigit(c) >= 0;
            if (valid) {
                if (ansi) {
                    // Two digits make one channel: "80" is 8 * 16 + 0 = 128. The alpha pair of an
                    // eight-digit colour must be valid hex but isn't used.
                    auto byte = [&](size_t k) { return HexDigit(hex[k]) * 16 + HexDigit(hex[k + 1]); };
                    out += "\x1b[38;2;" + std::to_string(byte(0)) + ";" + std::to_string(byte(2)) + ";" +
                           std::to_string(byte(4)) + "m";
                }
                i = end + 1;
                continue;
            }
        }
        if (text.compare(i, close.size(), close) == 0) {
            if (ansi) out += "\x1b[0m";
            i += close.size();
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::string DescribeException(const std::exception& e) {
    int status = 0;
    const char* mangled = typeid(e).name();
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter. If it fails, the
    // mangled name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    const std::string typeName = (status == 0 && demangled) ? demangled.get() : mangled;
    return typeName + ": " + e.what();
}

void Debug::Write(LogType type, std::string_view message) {
    std::string own;
    // A listener that logs must not overwrite the text which the outer call's listeners still read
    // by reference, so the nested call uses its own string.
    const bool borrowed = !t_condition.inUse;
    std::string& condition = borrowed ? t_condition.text : own;
    condition.assign(message);
    if (borrowed) t_condition.inUse = true;
    // A destructor clears the flag, so the buffer is also given back when a listener throws.
    struct Release {
        bool borrowed;
        ~Release() {
            if (borrowed) t_condition.inUse = false;
        }
    } release{borrowed};
    std::string stackTrace;
    // Ordinary messages and warnings skip the capture, and their listeners get an empty stack
    // trace.
    if (type == LogType::Error || type == LogType::Exception || type == LogType::Assert)
        stackTrace = StackTrace::CaptureText(2);
    auto& state = s_log.Get();
    const bool onMainThread = Runtime::IsMainThread();
    bool console;
    std::shared_ptr<const ListenerList<LogCallback>::Entries> threaded;
    std::shared_ptr<const ListenerList<LogCallback>::Entries> mainThread;
    {
        std::lock_guard lock(state.mutex);  // one lock for the flag and both lists
        console = state.console;
        threaded = state.threaded.entries;
        // Stays null off the main thread, which skips the last loop below.
        if (onMainThread) mainThread = state.mainThread.entries;
    }
    if (console) WriteConsole(type, condition);
    for (const auto& entry : *threaded)
        entry.second(condition, stackTrace, type);
    if (mainThread) {
        for (const auto& entry : *mainThread)
            entry.second(condition, stackTrace, type);
    }
}

void Debug::Log(std::string_view message) {
    Write(LogType::Log, message);
}
void Debug::LogWarning(std::string_view message) {
    Write(LogType::Warning, message);
}
void Debug::LogError(std::string_view message) {
    Write(LogType::Error, message);
}
void Debug::LogAssertion(std::string_view message) {
    Write(LogType::Assert, message);
}
void Debug::LogException(const std::exception& e) {
    Write(LogType::Exception, DescribeException(e));
}
// Rethrows to get the exception's type back, so e must not be null. Anything not derived from
// std::exception has no what() and gets a fixed text.
void Debug::LogException(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        LogException(ex);
    } catch (...) {
        Write(LogType::Exception, "unknown exception");
    }
}

int LogEvents::AddMainThreadListener(LogCallback callback) {
    return Add(s_log.Get().mainThread, std::move(callback));
}
void LogEvents::RemoveMainThreadListener(int id) {
    Remove(s_log.Get().mainThread, id);
}
int LogEvents::AddThreadedListener(LogCallback callback) {
    return Add(s_log.Get().threaded, std::move(callback));
}
void LogEvents::RemoveThreadedListener(int id) {
    Remove(s_log.Get().threaded, id);
}
int LogEvents::AddUnhandledExceptionListener(UnhandledExceptionCallback callback) {
    return Add(s_log.Get().unhandled, std::move(callback));
}
void LogEvents::RemoveUnhandledExceptionListener(int id) {
    Remove(s_log.Get().unhandled, id);
}

void LogEvents::RaiseUnhandledException(const std::string& exceptionText) {
    const auto listeners = Snapshot(s_log.Get().unhandled);
    for (const auto& entry : *listeners)
        entry.second(exceptionText);
}

void LogEvents::SetConsoleOutput(bool enabled) {
    auto& state = s_log.Get();
    std::lock_guard lock(state.mutex);
    state.console = enabled;
}
bool LogEvents::ConsoleOutput() {
    auto& state = s_log.Get();
    std::lock_guard lock(state.mutex);
    return state.console;
}

}  // namespace Engine
