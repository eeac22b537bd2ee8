#include "core/Logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/ServiceState.h"
#include "engine/StackTrace.h"
#include "util/ColorHelper.h"

namespace Core {
namespace {

// logLevel is read on any thread; everything else is guarded by mutex (the main thread's log
// capture and the unhandled-exception handler of any thread both write the buffer).
struct LoggerState {
    std::atomic<int> logLevel{Logger::LogerLevel::EXCEPTION};
    std::mutex mutex;
    std::string buffer;
    std::size_t bufferChars = 0;  // length of buffer in UTF-16 units
    std::string logFileName;
    std::vector<int> mainThreadListeners;  // every RegisterLogCallBack adds one
    int fileCaptureListener = 0;           // Init's own HandleLogCallback registration
    int exceptionListener = 0;
    std::time_t stampSecond = -1;  // the second that stamp was formatted for
    std::string stamp;

    int fd = -1;  // the open log file, or -1

    LoggerState() { buffer.reserve(std::size_t{Logger::MAX_BUFF_SIZE} * 2); }
    ~LoggerState() {
        if (fd >= 0) ::close(fd);
    }
};

Engine::ServiceState<LoggerState> s_state;

// A failed write is reported through the engine log, whose main-thread capture records it
// again; while that report runs the record is only buffered, so a broken disk cannot recurse.
thread_local bool t_reportingWriteFailure = false;

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // One unit per code point, two for those outside the basic plane (branch-free, so the
        // loop vectorises).
        units += static_cast<std::size_t>((b & 0xC0) != 0x80) + static_cast<std::size_t>(b >= 0xF0);
    }
    return units;
}

const std::string& TimeStamp(LoggerState& state) {
    const std::time_t now = std::time(nullptr);
    if (now != state.stampSecond) {
        std::tm local{};
        localtime_r(&now, &local);
        char text[32];
        const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &local);
        state.stamp.assign(text, length);
        state.stampSecond = now;
    }
    return state.stamp;
}

// The log may hold what other users of the machine must not read: owner-only, also when an
// earlier run left the file with wider rights.
int OpenForAppend(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::fchmod(fd, 0600);
    return fd;
}

// Creates the missing folders of path readable by their owner only.
void CreateOwnerOnlyDirectories(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    std::filesystem::path partial;
    for (const auto& part : path) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            ec = std::error_code(errno, std::generic_category());
            return;
        }
    }
}

void CloseLogFile(LoggerState& state) {
    if (state.fd >= 0) ::close(state.fd);
    state.fd = -1;
}

// Appends text to the log file, moving a full file aside first; the caller holds the lock.
// The file stays open between flushes (a flush is an fstat and a write); it is opened again
// when it was deleted or a write failed. Returns an error text or "".
std::string AppendToFile(LoggerState& state, const std::string& text) {
    namespace fs = std::filesystem;
    const std::string& fileName = state.logFileName;
    struct stat info {};
    if (state.fd >= 0 && (::fstat(state.fd, &info) != 0 || info.st_nlink == 0)) CloseLogFile(state);
    if (state.fd < 0) {
        state.fd = OpenForAppend(fileName);
        if (state.fd < 0 && errno == ENOENT) {  // the folder went away: make it again
            std::error_code ec;
            CreateOwnerOnlyDirectories(fs::path(fileName).parent_path(), ec);
            state.fd = OpenForAppend(fileName);
        }
        if (state.fd < 0) return "cannot open " + fileName + ": " + std::strerror(errno);
        if (::fstat(state.fd, &info) != 0) info.st_size = 0;
    }
    if (info.st_size > 0 &&
        static_cast<long long>(info.st_size) + static_cast<long long>(text.size()) > Logger::MAX_FILE_SIZE) {
        CloseLogFile(state);
        std::error_code ec;
        const fs::path path(fileName);
        fs::rename(path, path.parent_path() / Logger::OLD_LOG_FILE, ec);
        if (ec) return "cannot move the full log file aside: " + ec.message();
        state.fd = OpenForAppend(fileName);
        if (state.fd < 0) return "cannot open " + fileName + ": " + std::strerror(errno);
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(state.fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string reason = n < 0 ? std::strerror(errno) : "nothing written";
            CloseLogFile(state);
            return "cannot write " + fileName + ": " + reason;
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

// "Core::Logger" -> "Logger": the declaring type's own name, without its namespaces (but
// keeping "::" inside template arguments).
std::string DeclaringTypeName(const std::string& qualified) {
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
    return s_state.Get().logLevel.load(std::memory_order_relaxed);
}

std::string Logger::LogFileName() {
    LoggerState& state = s_state.Get();
    std::lock_guard lock(state.mutex);
    return state.logFileName;
}

void Logger::Init(const std::string& path) {
    LoggerState& state = s_state.Get();
    state.logLevel.store(LogerLevel::NONE, std::memory_order_relaxed);
    {
        std::lock_guard lock(state.mutex);
        CloseLogFile(state);
        state.logFileName = path + "/" + LOG_FILE;
    }
    std::error_code ec;
    CreateOwnerOnlyDirectories(path, ec);
    if (ec)
        Engine::Debug::LogWarning("Logger: cannot create the log directory " + path + ": " + ec.message());
    // A second Init keeps one file capture: the earlier one is replaced, not doubled.
    if (state.fileCaptureListener) {
        Engine::LogEvents::RemoveMainThreadListener(state.fileCaptureListener);
        std::erase(state.mainThreadListeners, state.fileCaptureListener);
    }
    RegisterLogCallBack(&Logger::HandleLogCallback);
    state.fileCaptureListener = state.mainThreadListeners.back();
}

void Logger::RegisterLogCallBack(Engine::LogCallback callBack) {
    LoggerState& state = s_state.Get();
    // Adds a registration: callbacks registered after Init run beside the file capture.
    state.mainThreadListeners.push_back(Engine::LogEvents::AddMainThreadListener(std::move(callBack)));
    if (!state.exceptionListener) {
        state.exceptionListener =
            Engine::LogEvents::AddUnhandledExceptionListener(&Logger::HandleUnCatchException);
    }
}

void Logger::OnApplicationQuit() {
    SaveLogFile("应用程序结束", true);
    LoggerState& state = s_state.Get();
    for (const int id : state.mainThreadListeners)
        Engine::LogEvents::RemoveMainThreadListener(id);
    if (state.exceptionListener) Engine::LogEvents::RemoveUnhandledExceptionListener(state.exceptionListener);
    state.mainThreadListeners.clear();
    state.fileCaptureListener = 0;
    state.exceptionListener = 0;
    std::lock_guard lock(state.mutex);
    CloseLogFile(state);
}

namespace {

struct ThreadText {
    std::string text;
    bool inUse = false;
};
thread_local ThreadText t_message;

}  // namespace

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
    if (m_borrowed) t_message.inUse = false;
}

void Logger::SaveLogFile(std::string_view msg, bool force) {
    SaveRecord(msg, {}, {}, force);
}

void Logger::SaveRecord(std::string_view first, std::string_view second, std::string_view third, bool force) {
    LoggerState& state = s_state.Get();
    std::string failure;
    {
        std::lock_guard lock(state.mutex);
        const std::size_t before = state.buffer.size();
        state.buffer.append("[").append(TimeStamp(state)).append("]:");
        state.buffer.append(first).append(second).append(third).append("\r\n");
        state.bufferChars += Utf16Length(std::string_view(state.buffer).substr(before));
        if (t_reportingWriteFailure) force = false;
        if (!force && state.bufferChars <= static_cast<std::size_t>(MAX_BUFF_SIZE)) return;
        if (!state.logFileName.empty()) failure = AppendToFile(state, state.buffer);
        state.buffer.clear();
        state.bufferChars = 0;
    }
    if (!failure.empty()) {
        t_reportingWriteFailure = true;
        Engine::Debug::LogWarning("Logger: " + failure);
        t_reportingWriteFailure = false;
    }
}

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
    if (level < LogLevel()) return;
    std::string text(title);
    text += "\n";
    for (const Engine::StackFrame& frame : Engine::StackTrace::Capture(1)) {
        if (frame.methodName == "LogStack") continue;
        text += DeclaringTypeName(frame.typeName) + "::" + frame.methodName + "\n";
    }
    LogDebug(level, Engine::Color::black(), text);
}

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
        if (!valid) {  // a malformed item is kept as written
            out += c;
            continue;
        }
        out += values[index];
        i = close;
    }
    return out;
}

}  // namespace Core
