#pragma once
// Logger: the program's logging facade and its log file.
//
//   Core::Logger::Init(Engine::Application::persistentDataPath());   // once, at start-up
//   Core::Logger::Log("loaded", count, name);      // "loaded,3,hero" (values joined with commas)
//   Core::Logger::LogError("no asset ", path);     // red markup, ordinary engine log message
//   Common::Observable::OnAppQuit.Add(&Core::Logger::OnApplicationQuit);
//
// Levels: a message of level L is written when L >= LogLevel. LogLevel is EXCEPTION (4) until
// Init, which sets it to NONE (0) for the rest of the run. INFO and the errors go to the engine
// log as ordinary messages (errors and coloured INFO wrapped in "<color=#RRGGBBAA>" markup),
// WARNING as an engine warning; NONE and RELEASE are never written.
//
// Log file: after Init, every message that reaches the engine's main-thread log is buffered as
// "[yyyy-MM-dd HH:mm:ssZ]:<message>\r\n<stack trace>\r\n" (local time, literal Z) and appended
// to <path>/Log.txt when the buffer passes MAX_BUFF_SIZE characters (UTF-16 units) or at once
// for warnings, errors, asserts, exceptions, uncaught exceptions and quit. When the file would
// grow past MAX_FILE_SIZE bytes it is moved to Log.old.txt (replacing an older one) and a new
// Log.txt begins. A write failure is reported as an engine warning; the buffer is emptied all
// the same. Messages logged before Init or on other threads do not reach the file.
//
// Cost: a message is formatted into a text reused by the calling thread and the record is
// appended to the file buffer piece by piece, so the steady state allocates nothing per call.
// Ordinary flushes are written by the log writer thread (core/LogBuffer.h); forced ones (and
// uncaught exceptions and quit) are written before the call returns, in order with the rest.
//
// Threads: Log* may be called from any thread (the engine log decides what reaches the file).
// The file buffer guards itself, because uncaught exceptions are recorded from the thread
// that raised them. OnApplicationQuit forces the last flush and detaches the handlers.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/LogValue.h"
#include "engine/Log.h"
#include "engine/Math.h"

namespace Core {

class Logger {
public:
    struct LogerLevel {
        static constexpr int NONE = 0;
        static constexpr int INFO = 1;
        static constexpr int WARNING = 2;
        static constexpr int ERROR = 3;
        static constexpr int EXCEPTION = 4;
        static constexpr int RELEASE = 10;
    };
    static constexpr int MAX_BUFF_SIZE = 2048;
    static constexpr long long MAX_FILE_SIZE = 4LL * 1024 * 1024;
    static constexpr const char* LOG_FILE = "Log.txt";
    static constexpr const char* OLD_LOG_FILE = "Log.old.txt";

    static void Init(const std::string& path);
    // Adds callBack to the engine's main-thread log (earlier registrations, such as Init's
    // file capture, stay) and attaches HandleUnCatchException to the unhandled-exception event
    // once. Main thread.
    static void RegisterLogCallBack(Engine::LogCallback callBack);
    static void OnApplicationQuit();
    static void SaveLogFile(std::string_view msg, bool force = false);
    static int GetLogLevel(Engine::LogType type);

    static int LogLevel();
    static std::string LogFileName();  // empty before Init

    template <class... Args>
    static void Log(const Args&... args) {
        LogDebug(LogerLevel::INFO, Engine::Color::black(), args...);
    }
    template <class... Args>
    static void Log(const Engine::Color& color, const Args&... args) {
        LogDebug(LogerLevel::INFO, color, args...);
    }
    template <class... Args>
    static void LogWarning(const Args&... args) {
        LogDebug(LogerLevel::WARNING, Engine::Color::yellow(), args...);
    }
    template <class... Args>
    static void LogError(const Args&... args) {
        LogDebug(LogerLevel::ERROR, Engine::Color::red(), args...);
    }
    template <class... Args>
    static void LogException(const std::exception& e, const Args&... args) {
        LogDebug(LogerLevel::EXCEPTION, Engine::Color::red(), std::string_view(e.what()));
        if constexpr (sizeof...(Args) > 0) LogError(args...);
    }
    // Composite format: "{0}", "{1:X}" (the format part is ignored), "{{" and "}}" for braces.
    template <class... Args>
    static void LogFormat(std::string_view format, const Args&... objs) {
        Log(Format(format, {LogValue(objs)...}));
    }
    template <class... Args>
    static void LogFormat(const Engine::Color& color, std::string_view format, const Args&... objs) {
        Log(color, Format(format, {LogValue(objs)...}));
    }
    template <class... Args>
    static void Assert(bool assert, const Args&... args) {
        if (assert) Log(args...);
    }
    static void StackTrace(std::string_view title) { StackTrace(LogerLevel::INFO, title); }
    static void StackTrace(int level, std::string_view title);

    // Handlers attached by Init (public so tests and the engine glue can drive them).
    static void HandleLogCallback(const std::string& logString, const std::string& stackTrace,
                                  Engine::LogType type);
    static void HandleUnCatchException(const std::string& exceptionText);

    static std::string Format(std::string_view format, const std::vector<std::string>& values);

private:
    // The calling thread's reused message text; a message logged while that one is still
    // being written (a listener that logs) gets a text of its own.
    class MessageText {
    public:
        MessageText();
        ~MessageText();
        MessageText(const MessageText&) = delete;
        MessageText& operator=(const MessageText&) = delete;
        std::string& Text() { return *m_text; }

    private:
        std::string* m_text;
        std::string m_own;
        bool m_borrowed = false;
    };

    template <class... Args>
    static void LogDebug(int level, const Engine::Color& color, const Args&... args) {
        if (level < LogLevel()) return;
        MessageText scope;
        std::string& message = scope.Text();
        ((AppendLogValue(message, args), message += ','), ...);
        if (!message.empty()) message.pop_back();  // the trailing comma
        Write(level, color, message);
    }
    // Appends one record made of the given pieces to the buffer; flushes as SaveLogFile does.
    static void SaveRecord(std::string_view first, std::string_view second, std::string_view third,
                           bool force);
    static void Write(int level, const Engine::Color& color, const std::string& message);
};

}  // namespace Core
