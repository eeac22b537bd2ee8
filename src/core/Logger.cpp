/*
 * Collects engine log messages, uncaught exceptions and direct records into one shared LogBuffer.
 * Init sets the file and registers the capture; Write sends text to the engine log, from where
 * HandleLogCallback filters it by level and records it, while SaveLogFile records directly. Both
 * end in SaveRecord, which turns a failed write into an engine warning. OnApplicationQuit forces
 * out a last record, removes the listeners and closes the file.
 */
#include "core/Logger.h"

#include <atomic>
#include <system_error>

#include "core/LogBuffer.h"
#include "core/LogFile.h"
#include "engine/ServiceState.h"
#include "engine/StackTrace.h"
#include "util/ColorHelper.h"

namespace Core {
namespace {

// logLevel is read on any thread; the buffer guards itself; the listener ids are the main
// thread's (Init, RegisterLogCallBack and quit run there).
struct LoggerState {
    std::atomic<int> logLevel{Logger::LogerLevel::EXCEPTION};
    LogBuffer buffer;
    std::vector<int> mainThreadListeners;  // every RegisterLogCallBack adds one
    int fileCaptureListener = 0;           // Init's own HandleLogCallback registration
    // 0 stands for not registered, here and in fileCaptureListener; Init, RegisterLogCallBack and
    // OnApplicationQuit test for it.
    int exceptionListener = 0;
};

Engine::ServiceState<LoggerState> s_state;

// A failed write is reported through the engine log, whose main-thread capture records it
// again; while that report runs the record is only buffered, so a broken disk cannot recurse.
thread_local bool t_reportingWriteFailure = false;

// An empty failure does nothing, so callers can pass on a buffer result unchecked. The flag is per
// thread: forced records of other threads are still written at once during a report.
void ReportWriteFailure(const std::string& failure) {
    if (failure.empty()) return;
    t_reportingWriteFailure = true;
    Engine::Debug::LogWarning("Logger: " + failure);
    t_reportingWriteFailure = false;
}

// "Core::Logger" -> "Logger": the declaring type's own name, without its namespaces (but
// keeping "::" inside template arguments).
std::string DeclaringTypeName(const std::string& qualified) {
    // start moves past each "::" found outside angle brackets, so "Core::Box<A::B>" gives
    // "Box<A::B>": the inner "::" is met at depth 1 and ignored.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < qualified.size(); ++i) {
        const char c = qualified[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (depth == 0 && c == ':' && qualified[i + 1] == ':')
            start = i + 2;
    }
    return qualified.substr(start);
}

}  // namespace

int Logger::LogLevel() {
    // Relaxed order is enough because the level is a lone number that publishes no other data.
    return s_state.Get().logLevel.load(std::memory_order_relaxed);
}

std::string Logger::LogFileName() {
    return s_state.Get().buffer.FileName();
}

void Logger::Init(const std::string& path) {
    LoggerState& state = s_state.Get();
    state.logLevel.store(LogerLevel::NONE, std::memory_order_relaxed);
    // A failure from the earlier file is kept until the new folder has been made, because
    // reporting it goes through the engine log and may add a record.
    const std::string drained = state.buffer.SetFileName(path + "/" + LOG_FILE);
    std::error_code ec;
    LogFile::CreateOwnerOnlyDirectories(path, ec);
    if (ec)
        Engine::Debug::LogWarning("Logger: cannot create the log directory " + path + ": " + ec.message());
    ReportWriteFailure(drained);
    // A second Init keeps one file capture: the earlier one is replaced, not doubled.
    if (state.fileCaptureListener) {
        Engine::LogEvents::RemoveMainThreadListener(state.fileCaptureListener);
        // The id leaves the list too, so OnApplicationQuit does not remove the same listener a
        // second time.
        std::erase(state.mainThreadListeners, state.fileCaptureListener);
    }
    RegisterLogCallBack(&Logger::HandleLogCallback);
    // RegisterLogCallBack appends its id at the end, so back() is the capture just registered; no
    // other registration may come between these two lines.
    state.fileCaptureListener = state.mainThreadListeners.back();
}

void Logger::RegisterLogCallBack(Engine::LogCallback callBack) {
    LoggerState& state = s_state.Get();
    // Adds a registration: callbacks registered after Init run beside the file capture.
    state.mainThreadListeners.push_back(Engine::LogEvents::AddMainThreadListener(std::move(callBack)));
    // One exception listener serves all callbacks; one for each callback would record an uncaught
    // exception several times.
    if (!state.exceptionListener) {
        state.exceptionListener =
            Engine::LogEvents::AddUnhandledExceptionListener(&Logger::HandleUnCatchException);
    }
}

void Logger::OnApplicationQuit() {
    // Close writes only the buffers waiting for the writer, so this forced record is what brings
    // the current buffer to disk. It has to come before Close.
    SaveLogFile("应用程序结束", true);
    LoggerState& state = s_state.Get();
    for (const int id : state.mainThreadListeners)
        Engine::LogEvents::RemoveMainThreadListener(id);
    if (state.exceptionListener) Engine::LogEvents::RemoveUnhandledExceptionListener(state.exceptionListener);
    // With the list empty and both ids at 0, a later Init registers everything anew.
    state.mainThreadListeners.clear();
    state.fileCaptureListener = 0;
    state.exceptionListener = 0;
    ReportWriteFailure(state.buffer.Close());
}

namespace {

// A text kept for each thread, so that building a message can reuse the storage of earlier ones.
// inUse marks it as lent to a MessageText.
struct ThreadText {
    std::string text;
    bool inUse = false;
};
thread_local ThreadText t_message;

}  // namespace

// Borrows the thread's text, or falls back to its own string when an outer MessageText on the same
// thread still holds it, as when a value being formatted logs something itself. Without the
// fallback the inner message would clear the outer one.
Logger::MessageText::MessageText() {
    if (!t_message.inUse) {
        t_message.inUse = true;
        t_message.text.clear();
        m_text = &t_message.text;
        m_borrowed = true;
    } else {
        m_text = &m_own;
    }
}

Logger::MessageText::~MessageText() {
    // Only the borrower gives the text back; a nested object must leave the flag set for the outer
    // one.
    if (m_borrowed) t_message.inUse = false;
}

void Logger::SaveLogFile(std::string_view msg, bool force) {
    SaveRecord(msg, {}, {}, force);
}

// The level is not checked here, so SaveLogFile and uncaught exceptions are recorded whatever
// LogLevel returns. The pieces go to the buffer separately, without being joined first.
void Logger::SaveRecord(std::string_view first, std::string_view second, std::string_view third, bool force) {
    if (t_reportingWriteFailure) force = false;
    ReportWriteFailure(s_state.Get().buffer.Add(first, second, third, force));
}

// Asserts and exceptions count as ERROR, so a LogLevel above ERROR drops them from the capture as
// well.
int Logger::GetLogLevel(Engine::LogType type) {
    switch (type) {
        case Engine::LogType::Error:
        case Engine::LogType::Assert:
        case Engine::LogType::Exception:
            return LogerLevel::ERROR;
        case Engine::LogType::Warning:
            return LogerLevel::WARNING;
        case Engine::LogType::Log:
        default:
            return LogerLevel::INFO;
    }
}

void Logger::HandleLogCallback(const std::string& logString, const std::string& stackTrace,
                               Engine::LogType type) {
    // A message exactly at the current level is kept.
    if (GetLogLevel(type) < LogLevel()) return;
    SaveRecord(logString, "\r\n", stackTrace, type != Engine::LogType::Log);
}

void Logger::HandleUnCatchException(const std::string& exceptionText) {
    SaveLogFile(exceptionText, true);
}

void Logger::Write(int level, const Engine::Color& color, const std::string& message) {
    switch (level) {
        case LogerLevel::ERROR:
        case LogerLevel::EXCEPTION:
            Engine::Debug::Log(ColorHelper::ToColor(message, color));
            break;
        case LogerLevel::WARNING:
            Engine::Debug::LogWarning(message);
            break;
        case LogerLevel::INFO:
            // Black counts as no colour here and leaves the message as it is, while the error case
            // calls ToColor for black too.
            if (color == Engine::Color::black())
                Engine::Debug::Log(message);
            else
                Engine::Debug::Log(ColorHelper::ToColor(message, color));
            break;
        default:
            break;  // NONE, RELEASE and other levels are not written
    }
}

void Logger::StackTrace(int level, std::string_view title) {
    // Checked first, so that a suppressed level does not pay for capturing the stack.
    if (level < LogLevel()) return;
    std::string text(title);
    text += "\n";
    for (const Engine::StackFrame& frame : Engine::StackTrace::Capture(1)) {
        if (frame.methodName == "LogStack") continue;
        text += DeclaringTypeName(frame.typeName) + "::" + frame.methodName + "\n";
    }
    LogDebug(level, Engine::Color::black(), text);
}

// Replaces {N} with values[N]; whatever follows a ':' or ',' inside the item is ignored. With the
// single value "a", "{0:F2} of {{1}}" becomes "a of {1}", as doubled braces turn into one literal
// brace.
std::string Logger::Format(std::string_view format, const std::vector<std::string>& values) {
    std::string out;
    out.reserve(format.size() + 16 * values.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if ((c == '{' || c == '}') && i + 1 < format.size() && format[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c != '{') {
            out += c;
            continue;
        }
        const std::size_t close = format.find('}', i);
        std::size_t index = 0;
        std::size_t pos = i + 1;
        bool digits = false;
        while (pos < close && format[pos] >= '0' && format[pos] <= '9') {
            index = index * 10 + static_cast<std::size_t>(format[pos] - '0');
            ++pos;
            digits = true;
        }
        const bool valid = close != std::string_view::npos && digits &&
                           (pos == close || format[pos] == ':' || format[pos] == ',') &&
                           index < values.size();
        // Only the '{' is copied and scanning goes on behind it, so later items still work: with
        // the value "a", "{x} {0}" gives "{x} a". An index past the last value is kept the same
        // way.
        if (!valid) {  // a malformed item is kept as written
            out += c;
            continue;
        }
        out += values[index];
        // The loop's own increment then steps past the '}'.
        i = close;
    }
    return out;
}

}  // namespace Core
