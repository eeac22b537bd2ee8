/*
 * Checks Core::Logger from both ends: the text and type of what it hands to the engine log, and
 * the bytes that end up in Log.txt and Log.old.txt. The engine-log side is read back through the
 * fixture's recorder, the file side through ReadFile. Messages reach the file either through
 * Engine::Debug, which Logger captures once Init has run, or directly through SaveLogFile.
 * Ordinary records wait in a buffer, so a test must force a flush with a warning, an error, a
 * forced record or OnApplicationQuit before it can draw conclusions from the file. Tests call Init
 * themselves, which leaves room to prepare the directory or check the state before it.
 */
#include "core/Logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/Log.h"
#include "support/EngineTest.h"

// An exported caller, so that its frame has a name in the stack listing.
namespace LoggerFrames {
struct Caller {
    // Kept out of line so that the call has a stack frame of its own for StackTrace to list.
    [[gnu::noinline]] static void Emit(const char* title) {
        Core::Logger::StackTrace(title);
        asm volatile("");  // keeps the call from becoming a tail call
    }
};
}  // namespace LoggerFrames

namespace {

using Core::Logger;
using Engine::LogType;

// Binary mode leaves the "\r\n" line ends as written, which the size and text checks rely on. A
// file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A user type whose ToString supplies its logged text: x = 7 is expected as "P7".
struct Point {
    int x = 0;
    std::string ToString() const { return "P" + std::to_string(x); }
};

class LoggerTest : public QovTest::EngineTest {
protected:
    std::filesystem::path LogDir() const { return DataDir() / "logs"; }
    std::filesystem::path LogFile() const { return LogDir() / "Log.txt"; }
    // The last message that reached the engine log.
    QovTest::LogRecorder::Entry Last() {
        // EXPECT_FALSE records a failure but does not leave the function, so the empty case still
        // needs its own return value; back() on an empty list would be undefined.
        const auto entries = Log().Entries();
        EXPECT_FALSE(entries.empty());
        return entries.empty() ? QovTest::LogRecorder::Entry{} : entries.back();
    }
};

TEST_F(LoggerTest, ValuesAreJoinedWithCommas) {
    Logger::Init(LogDir().string());
    const std::optional<int> none;
    const Point* noPoint = nullptr;
    const Point point{7};
    // The comma operator logs first and then reads Last(). Braced initialisers run left to right,
    // so each row picks up its own message before the next row logs. An empty optional and a null
    // pointer give empty text but keep their comma, hence ",,P7,c". In the last row {2} has no
    // argument and {x} is no index, so both stay as typed, while the D2 in {0:D2} has no effect: 1
    // gives "1", not "01".
    const struct {
        std::string got;
        std::string expected;
    } cases[] = {
        {(Logger::Log("a", 1, nullptr), Last().condition), "a,1,"},
        {(Logger::Log(std::string("x"), true, 0.5f, 2.25), Last().condition), "x,True,0.5,2.25"},
        {(Logger::Log(none, noPoint, point, 'c'), Last().condition), ",,P7,c"},
        {(Logger::Log(-3, 1e20f), Last().condition), "-3,1E+20"},
        {(Logger::Log(), Last().condition), ""},
        {(Logger::LogFormat("{0}-{1}:{0} {{x}}", 4, "b"), Last().condition), "4-b:4 {x}"},
        {(Logger::LogFormat("{2} {x} {0:D2}", 1), Last().condition), "{2} {x} 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

// The level shows in the markup rather than in the engine type: errors and exceptions arrive as
// LogType::Log wrapped in red, and only the warning has a type of its own. Black text gets no
// colour tag.
TEST_F(LoggerTest, LevelsChooseMarkupAndEngineLogType) {
    Logger::Init(LogDir().string());
    const struct {
        std::function<void()> log;
        std::string condition;
        LogType type;
    } cases[] = {
        {[] { Logger::LogError("x"); }, "<color=#FF0000FF>x</color>", LogType::Log},
        {[] { Logger::LogWarning("w", 2); }, "w,2", LogType::Warning},
        {[] { Logger::Log(Engine::Color::black(), "plain"); }, "plain", LogType::Log},
        {[] { Logger::Log(Engine::Color::green(), "g"); }, "<color=#00FF00FF>g</color>", LogType::Log},
        {[] { Logger::LogFormat(Engine::Color::blue(), "{0}", 1); }, "<color=#0000FFFF>1</color>",
         LogType::Log},
        {[] { Logger::Assert(true, "yes", 1); }, "yes,1", LogType::Log},
        {[] { Logger::LogException(std::runtime_error("bad")); }, "<color=#FF0000FF>bad</color>",
         LogType::Log},
    };
    for (const auto& c : cases) {
        // Clearing before each case makes the size check mean that this one call produced exactly
        // one entry.
        Log().Clear();
        c.log();
        ASSERT_EQ(Log().Entries().size(), 1u) << c.condition;
        EXPECT_EQ(Last().condition, c.condition);
        EXPECT_EQ(Last().type, c.type) << c.condition;
    }
    // The two calls together leave two entries; the values passed along with the exception come
    // last, joined by commas and in the same red as an exception's text.
    Log().Clear();
    Logger::Assert(false, "no");
    Logger::LogException(std::runtime_error("bad"), "while", "loading");
    const auto entries = Log().Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].condition, "<color=#FF0000FF>while,loading</color>");
}

// The level is a threshold: at EXCEPTION the info, warning and error calls are dropped, and Init
// lowers it to NONE. The file name stays empty until Init, which also creates the directory.
TEST_F(LoggerTest, BeforeInitOnlyExceptionsAreWrittenAndNothingReachesTheFile) {
    EXPECT_EQ(Logger::LogLevel(), Logger::LogerLevel::EXCEPTION);
    Logger::Log("info");
    Logger::LogWarning("warn");
    Logger::LogError("error");
    EXPECT_TRUE(Log().Entries().empty());
    Logger::LogException(std::runtime_error("boom"));
    EXPECT_EQ(Log().Entries().size(), 1u);
    EXPECT_TRUE(Logger::LogFileName().empty());
    Logger::Init(LogDir().string());
    EXPECT_EQ(Logger::LogLevel(), Logger::LogerLevel::NONE);
    EXPECT_EQ(Logger::LogFileName(), LogDir().string() + "/Log.txt");
    EXPECT_TRUE(std::filesystem::is_directory(LogDir()));
}

TEST_F(LoggerTest, GetLogLevelMapsEngineTypes) {
    EXPECT_EQ(Logger::GetLogLevel(LogType::Error), 3);
    EXPECT_EQ(Logger::GetLogLevel(LogType::Assert), 3);
    EXPECT_EQ(Logger::GetLogLevel(LogType::Exception), 3);
    EXPECT_EQ(Logger::GetLogLevel(LogType::Warning), 2);
    EXPECT_EQ(Logger::GetLogLevel(LogType::Log), 1);
    // A value outside the enumeration falls back to the level of an ordinary log.
    EXPECT_EQ(Logger::GetLogLevel(static_cast<LogType>(42)), 1);
}

TEST_F(LoggerTest, OrdinaryLinesWaitForTheBufferAndWarningsFlushAtOnce) {
    Logger::Init(LogDir().string());
    Engine::Debug::Log("first line");
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
    // The warning flushes the whole buffer, so the waiting first line is written too, ahead of it.
    // The pattern must match the entire file, which rules out extra records.
    Engine::Debug::LogWarning("careful");
    const std::string text = ReadFile(LogFile());
    const std::regex record(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ\]:first line\r\n\r\n)"
                            R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ\]:careful\r\n\r\n$)");
    EXPECT_TRUE(std::regex_match(text, record)) << text;

    // Ordinary lines flush once the buffer passes 2048 characters (UTF-16 units). Each record
    // is "[" + 20 + "]:" + 100 + "\r\n" + "\r\n" = 127 units, so the 17th passes 2048 and a flush
    // is 17 records. The move aside of a full file shows where flushes end: with room for one
    // flush, the first 17 records stay in the old file and the next 17 begin the new one.
    const std::string line(100, 'x');
    const std::size_t flush = 17 * 127;
    // Leaves room for one flush plus 100 bytes: after the first 2159 bytes the file is 100 short
    // of the limit, so the second flush no longer fits and triggers the move.
    const std::string old(static_cast<std::size_t>(Logger::MAX_FILE_SIZE) - flush - 100, 'o');
    std::ofstream(LogFile(), std::ios::binary | std::ios::trunc) << old;
    for (int i = 0; i < 34; ++i)
        Engine::Debug::Log(line);
    Logger::OnApplicationQuit();
    const std::string older = ReadFile(LogDir() / "Log.old.txt");
    ASSERT_EQ(older.size(), old.size() + flush);
    EXPECT_EQ(older.substr(older.size() - 127 + 23, 100), line);
    const std::string newer = ReadFile(LogFile());
    // The new file holds the second flush and the quit record, which ends in a single "\r\n". Both
    // sides count UTF-8 bytes, and the sample stamp only supplies the right length.
    EXPECT_EQ(newer.size(), flush + std::string("[2026-01-01 00:00:00Z]:应用程序结束\r\n").size()) << newer;
}

TEST_F(LoggerTest, FlushesAppendToTheFileInsteadOfReplacingIt) {
    Logger::Init(LogDir().string());
    Engine::Debug::LogError("one");
    Engine::Debug::LogError("two");
    Logger::SaveLogFile("three", true);
    const std::string text = ReadFile(LogFile());
    const auto one = text.find("]:one\r\n");
    const auto two = text.find("]:two\r\n");
    const auto three = text.find("]:three\r\n");
    // The presence checks come first because npos is the largest size_t: a missing "three" would
    // otherwise pass the order check.
    ASSERT_NE(one, std::string::npos) << text;
    ASSERT_NE(two, std::string::npos) << text;
    ASSERT_NE(three, std::string::npos) << text;
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
}

TEST_F(LoggerTest, AFullLogFileIsMovedAsideToOneOlderFile) {
    Logger::Init(LogDir().string());
    // Only 10 bytes are left, while the "fresh" record takes 23 + 5 + 2 = 30, so the file must be
    // moved before the write. The earlier Log.old.txt is replaced, not kept or appended to.
    const std::string old(static_cast<std::size_t>(Logger::MAX_FILE_SIZE) - 10, 'o');
    std::ofstream(LogFile(), std::ios::binary) << old;
    std::ofstream(LogDir() / "Log.old.txt", std::ios::binary) << "oldest";
    Logger::SaveLogFile("fresh", true);
    EXPECT_EQ(ReadFile(LogDir() / "Log.old.txt"), old);
    const std::string text = ReadFile(LogFile());
    EXPECT_NE(text.find("]:fresh\r\n"), std::string::npos);
    EXPECT_LT(text.size(), 100u);
}

TEST_F(LoggerTest, WriteFailureIsAWarningAndTheBufferIsEmptiedAllTheSame) {
    Logger::Init(LogDir().string());
    std::filesystem::create_directories(LogFile());  // a folder where the file should be
    Logger::SaveLogFile("lost", true);
    // Exactly one warning: reporting the failure must not set off another failing write that warns
    // in turn.
    EXPECT_EQ(Log().CountType(LogType::Warning), 1);
    EXPECT_TRUE(Log().Contains("cannot open"));
    std::filesystem::remove(LogFile());
    Logger::SaveLogFile("next", true);
    const std::string text = ReadFile(LogFile());
    EXPECT_EQ(text.find("]:lost"), std::string::npos);
    EXPECT_NE(text.find("]:next"), std::string::npos);
    EXPECT_NE(text.find("Logger: cannot open"), std::string::npos);  // the warning was buffered
}

// A pipe left at the log's name with nobody reading it does not hold up the start: the first
// forced record is refused like any file that cannot be opened (a warning, its text lost).
TEST_F(LoggerTest, APipeNobodyReadsAtTheLogsNameDoesNotBlockTheStart) {
    std::filesystem::create_directories(LogDir());
    ASSERT_EQ(::mkfifo(LogFile().c_str(), 0600), 0);
    Logger::Init(LogDir().string());
    // Runs on another thread so that a blocked open shows up as a timeout instead of hanging the
    // test.
    auto forced = std::async(std::launch::async, [] { Logger::SaveLogFile("started", true); });
    if (forced.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Opening the read end releases a writer stuck in open, and O_NONBLOCK keeps this call
        // from waiting itself. Without it wait() would never return, nor would the future's
        // destructor, which also waits for the task.
        const int reader = ::open(LogFile().c_str(), O_RDONLY | O_NONBLOCK);  // lets it go on
        forced.wait();
        if (reader >= 0) ::close(reader);
        FAIL() << "the forced record waited for a reader of the pipe";
    }
    EXPECT_EQ(Log().Count("Logger: cannot open " + LogFile().string() + ": a pipe that nobody reads"), 1);
}

TEST_F(LoggerTest, QuitWritesTheLastRecordAndDetachesTheHandlers) {
    Logger::Init(LogDir().string());
    // An ordinary line still sitting in the buffer, so finding it in the file shows that quit
    // flushes.
    Engine::Debug::Log("before quit");
    Logger::OnApplicationQuit();
    Engine::Debug::LogError("after quit");
    Engine::LogEvents::RaiseUnhandledException("late exception");
    const std::string text = ReadFile(LogFile());
    EXPECT_NE(text.find("]:before quit"), std::string::npos);
    EXPECT_NE(text.find("]:应用程序结束\r\n"), std::string::npos);
    EXPECT_EQ(text.find("after quit"), std::string::npos);
    EXPECT_EQ(text.find("late exception"), std::string::npos);
}

// A callback registered after Init runs beside the file capture; quit detaches both.
TEST_F(LoggerTest, RegisteringACallbackAfterInitKeepsTheFileCapture) {
    Logger::Init(LogDir().string());
    std::vector<std::string> seen;
    Logger::RegisterLogCallBack(
        [&](const std::string& condition, const std::string&, LogType) { seen.push_back(condition); });
    Engine::Debug::LogWarning("both see this");
    EXPECT_NE(ReadFile(LogFile()).find("]:both see this\r\n"), std::string::npos);
    EXPECT_EQ(seen, std::vector<std::string>{"both see this"});
    Logger::Init(LogDir().string());  // a second Init does not double the file capture
    Engine::Debug::LogWarning("once");
    const std::string text = ReadFile(LogFile());
    // First and last occurrence coincide when the text is not repeated; a doubled capture would
    // set them apart.
    EXPECT_EQ(text.find("]:once"), text.rfind("]:once"));
    Logger::OnApplicationQuit();
    Engine::Debug::LogWarning("after quit");
    // The two entries are "both see this" and "once": the second Init kept the callback, and quit
    // removed it before the last warning.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(ReadFile(LogFile()).find("after quit"), std::string::npos);
}

TEST_F(LoggerTest, MessagesFromOtherThreadsDoNotReachTheFile) {
    Logger::Init(LogDir().string());
    std::thread([] { Engine::Debug::LogError("worker error"); }).join();
    // The forced record empties the buffer, so the worker's text cannot be missing merely because
    // it is still waiting there.
    Logger::SaveLogFile("flush", true);
    EXPECT_EQ(ReadFile(LogFile()).find("worker error"), std::string::npos);
}

// The unhandled-exception handler runs on the failing thread while the main thread logs.
TEST_F(LoggerTest, UnhandledExceptionsFromWorkersAreRecordedSafely) {
    Logger::Init(LogDir().string());
    std::thread worker([] {
        for (int i = 0; i < 50; ++i)
            Engine::LogEvents::RaiseUnhandledException("crash " + std::to_string(i));
    });
    for (int i = 0; i < 200; ++i)
        Engine::Debug::Log("main " + std::to_string(i));
    // Joined before quit, since quit detaches the handler and later exceptions would go
    // unrecorded.
    worker.join();
    Logger::OnApplicationQuit();
    const std::string text = ReadFile(LogFile());
    // The closing "\r\n" is part of the search so that "crash 1" is not satisfied by "crash 10".
    for (int i = 0; i < 50; ++i)
        EXPECT_NE(text.find("]:crash " + std::to_string(i) + "\r\n"), std::string::npos);
    for (int i = 0; i < 200; ++i)
        EXPECT_NE(text.find("]:main " + std::to_string(i) + "\r\n"), std::string::npos);
}

TEST_F(LoggerTest, StackTraceStartsWithTheTitleAndListsFrames) {
    Logger::Init(LogDir().string());
    LoggerFrames::Caller::Emit("where");
    const std::string text = Last().condition;
    EXPECT_EQ(text.rfind("where\n", 0), 0u) << text;
    // The caller's frame, with its declaring type's own name (no namespace) and the method.
    EXPECT_NE(text.find("\nCaller::Emit\n"), std::string::npos) << text;
    // Skips the six characters of "where\n"; each line after the title must then be a frame in
    // Type::Method form.
    std::istringstream lines(text.substr(6));
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.find("::"), std::string::npos) << line;
    Log().Clear();
    Logger::StackTrace(Logger::LogerLevel::RELEASE, "release level is never written");
    EXPECT_TRUE(Log().Entries().empty());
}

}  // namespace
