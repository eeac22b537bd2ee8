// The log file's writer thread: ordinary flushes are written off the logging thread, forced ones
// at once, and the file is the same as if every flush were written when it happened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/LogBuffer.h"
#include "core/Logger.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "support/EngineTest.h"

namespace {

using Core::Logger;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The messages of a file's records, in file order (the stamps dropped).
std::vector<std::string> Messages(const std::string& text) {
    static const std::regex record(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ\]:([^\r]*)\r\n)");
    std::vector<std::string> messages;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), record); it != std::sregex_iterator(); ++it)
        messages.push_back((*it)[1].str());
    return messages;
}

// "line 000042" and the like: every record of these tests has the same length.
std::string Numbered(const char* prefix, int i) {
    char text[32];
    std::snprintf(text, sizeof text, "%s %06d", prefix, i);
    return text;
}

class LoggerWriterTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Log().Stop();  // the recorder copies every message; these tests log many
        Logger::Init(LogDir().string());
    }
    std::filesystem::path LogDir() const { return DataDir() / "logs"; }
    std::filesystem::path LogFile() const { return LogDir() / "Log.txt"; }
};

// Ordinary records go through the writer, warnings are written at once; the file holds every
// record once, in the order logged, and nothing handed to the writer is missing at quit.
TEST_F(LoggerWriterTest, WriterAndForcedFlushesKeepTheOrderAndQuitLosesNothing) {
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        expected.push_back(Numbered("line", i));
        Logger::SaveLogFile(expected.back());
        if (i % 700 == 699) {  // a forced record in the middle of the writer's work
            expected.push_back(Numbered("warn", i));
            Logger::SaveLogFile(expected.back(), true);
            EXPECT_EQ(Messages(ReadFile(LogFile())).back(), expected.back());  // on disk at once
        }
    }
    Logger::OnApplicationQuit();
    expected.push_back("应用程序结束");
    EXPECT_EQ(Messages(ReadFile(LogFile())), expected);
}

// Flushes handed to the writer are on disk once the process state is reset; the records after
// the last flush are dropped, as they always were.
TEST_F(LoggerWriterTest, ResetWritesEveryFlushHandedToTheWriter) {
    // "[" + 20 + "]:" + 11 + "\r\n" = 36 units: a flush is 57 records (57 * 36 = 2052).
    std::vector<std::string> flushed;
    for (int i = 0; i < 57 * 30 + 5; ++i) {
        const std::string message = Numbered("line", i);
        Logger::SaveLogFile(message);
        if (i < 57 * 30) flushed.push_back(message);
    }
    Engine::Runtime::ResetForTests();
    EXPECT_EQ(Messages(ReadFile(LogFile())), flushed);
}

// The flush point in UTF-16 units, for texts whose bytes and units differ: a record of u units
// flushes the buffer at the first count k with k * u > 2048. Logging k - 1 records and resetting
// leaves no file; k records leave exactly k.
TEST_F(LoggerWriterTest, FlushesAtTheFirstRecordPastTheLimitInUtf16Units) {
    const struct {
        const char* name;
        std::string message;
        std::size_t units;  // of the message
    } cases[] = {
        {"ascii", std::string(40, 'x'), 40},
        {"three-byte forms",
         [] {
             std::string t;
             for (int i = 0; i < 20; ++i)
                 t += "汉";
             return t;
         }(),
         20},
        {"four-byte forms",
         [] {
             std::string t;
             for (int i = 0; i < 10; ++i)
                 t += "\xF0\x9F\x98\x80";
             return t;
         }(),
         20},
        {"lone lead bytes", std::string(30, '\xFF'), 60},  // two units each: passes the limit early
    };
    int dirs = 0;
    for (const auto& c : cases) {
        const std::size_t record = 23 + c.units + 2;  // "[stamp]:" + message + "\r\n"
        const std::size_t flushAt = static_cast<std::size_t>(Logger::MAX_BUFF_SIZE) / record + 1;
        for (const std::size_t count : {flushAt - 1, flushAt}) {
            const auto dir = LogDir() / std::to_string(++dirs);
            Logger::Init(dir.string());
            for (std::size_t i = 0; i < count; ++i)
                Logger::SaveLogFile(c.message);
            Engine::Runtime::ResetForTests();
            if (count < flushAt) {
                EXPECT_FALSE(std::filesystem::exists(dir / "Log.txt")) << c.name;
            } else {
                EXPECT_EQ(Messages(ReadFile(dir / "Log.txt")).size(), flushAt) << c.name;
            }
        }
    }
}

// Many moves aside while the writer works: each flush lands whole in one file, and the files
// are those of writing every flush at once (a model of the rule, with records of one length).
TEST_F(LoggerWriterTest, MovesAsideStayExactWhileTheWriterWrites) {
    const std::size_t record = 36;    // "[stamp]:line 000042\r\n"
    const std::size_t perFlush = 57;  // the first count past 2048 units
    const std::size_t chunk = record * perFlush;
    const std::size_t flushes = (2 * static_cast<std::size_t>(Logger::MAX_FILE_SIZE)) / chunk + 40;
    std::size_t size = 0;
    std::size_t firstInFile = 0;  // the first flush of the current file, in the model
    std::size_t firstInOld = 0;
    std::size_t moves = 0;
    for (std::size_t f = 0; f < flushes; ++f) {
        if (size > 0 && size + chunk > static_cast<std::size_t>(Logger::MAX_FILE_SIZE)) {
            firstInOld = firstInFile;
            firstInFile = f;
            size = 0;
            ++moves;
        }
        size += chunk;
    }
    ASSERT_GE(moves, 2u);
    for (std::size_t i = 0; i < flushes * perFlush; ++i)
        Logger::SaveLogFile(Numbered("line", static_cast<int>(i)));
    Engine::Runtime::ResetForTests();  // writes what waits for the writer

    const std::string current = ReadFile(LogFile());
    const std::string old = ReadFile(LogDir() / "Log.old.txt");
    EXPECT_EQ(current.size(), size);
    EXPECT_EQ(old.size(), (firstInFile - firstInOld) * chunk);
    const auto currentMessages = Messages(current);
    const auto oldMessages = Messages(old);
    ASSERT_FALSE(currentMessages.empty());
    ASSERT_FALSE(oldMessages.empty());
    EXPECT_EQ(oldMessages.front(), Numbered("line", static_cast<int>(firstInOld * perFlush)));
    EXPECT_EQ(currentMessages.front(), Numbered("line", static_cast<int>(firstInFile * perFlush)));
    EXPECT_EQ(currentMessages.back(), Numbered("line", static_cast<int>(flushes * perFlush - 1)));
}

// A writer that cannot write (the log file is a pipe nobody reads yet) lets every spare buffer
// fill; the thread that logs then waits for one instead of losing or reordering records, and
// everything arrives once the pipe is read.
TEST_F(LoggerWriterTest, AThreadThatFindsEveryBufferWaitingWaitsForTheWriter) {
    std::filesystem::create_directories(LogDir());
    ASSERT_EQ(::mkfifo(LogFile().c_str(), 0600), 0);
    // The log is opened only while the pipe has a reader: the reader's end is open from the
    // start (blocking reads), but nothing is read for a while.
    const int fd = ::open(LogFile().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ::fcntl(fd, F_SETFL, 0);
    std::string received;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the buffers fill meanwhile
        // Until the quit record: an end of input only says that no writer has it open now.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        char chunk[65536];
        while (!received.ends_with("应用程序结束\r\n") && std::chrono::steady_clock::now() < until) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) received.append(chunk, static_cast<std::size_t>(n));
            if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(fd);
    });
    std::vector<std::string> expected;
    const int flushes = static_cast<int>(Core::LogBuffer::CHUNKS) + 40;  // more than the slots
    for (int i = 0; i < 57 * flushes; ++i) {
        expected.push_back(Numbered("line", i));
        Logger::SaveLogFile(expected.back());
    }
    Logger::OnApplicationQuit();  // writes the rest and closes the pipe
    reader.join();
    expected.push_back("应用程序结束");
    EXPECT_EQ(Messages(received), expected);
}

// A write that fails on the writer is reported as a warning by a later call, at the latest by
// the next forced record; that flush's text is lost, the next one is written.
TEST_F(LoggerWriterTest, AFailedWriteOfTheWriterIsReportedLater) {
    std::filesystem::create_directories(LogFile());  // a folder where the file should be
    QovTest::LogRecorder warnings;
    warnings.Start();
    for (int i = 0; i < 57; ++i)  // one ordinary flush, handed to the writer
        Logger::SaveLogFile(Numbered("lost", i));
    Logger::SaveLogFile("forced", true);  // fails too, on this thread
    warnings.Stop();
    EXPECT_GE(warnings.Count("Logger: cannot open"), 1);
    std::filesystem::remove(LogFile());
    Logger::SaveLogFile("next", true);
    const auto messages = Messages(ReadFile(LogFile()));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "next");
    for (const std::string& message : messages)
        EXPECT_EQ(message.find("lost"), std::string::npos) << message;
}

// Several threads log at once, ordinary and forced, while the writer writes: every record is in
// the file once and each thread's records keep their order (run under ThreadSanitizer too).
TEST_F(LoggerWriterTest, SeveralLoggingThreadsWithTheWriter) {
    constexpr int THREADS = 4;
    constexpr int RECORDS = 1500;
    std::vector<std::thread> threads;
    threads.reserve(THREADS);
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < RECORDS; ++i) {
                const std::string message = "t" + std::to_string(t) + " " + Numbered("n", i);
                if (i % 500 == 250)
                    Engine::LogEvents::RaiseUnhandledException(message);  // forced, on this thread
                else
                    Logger::SaveLogFile(message);
            }
        });
    }
    for (int i = 0; i < RECORDS; ++i)
        Engine::Debug::Log(Numbered("main", i));
    for (auto& thread : threads)
        thread.join();
    Logger::OnApplicationQuit();

    std::map<std::string, int> next;  // per thread: the number expected next
    int mainNext = 0;
    for (const std::string& message : Messages(ReadFile(LogFile()))) {
        if (message.rfind("main ", 0) == 0) {
            EXPECT_EQ(message, Numbered("main", mainNext++));
        } else if (message.rfind('t', 0) == 0) {
            const std::string thread = message.substr(0, message.find(' '));
            EXPECT_EQ(message, thread + " " + Numbered("n", next[thread]++));
        }
    }
    EXPECT_EQ(mainNext, RECORDS);
    ASSERT_EQ(next.size(), static_cast<std::size_t>(THREADS));
    for (const auto& [thread, count] : next)
        EXPECT_EQ(count, RECORDS) << thread;
}

}  // namespace

// After writing, the writer dozes on a timer and then sleeps until woken: a flush handed over
// in either state reaches the file with nothing else logged after it, and a reset does not
// wait for a doze to end.
TEST_F(LoggerWriterTest, FlushesReachTheFileWhileTheWriterDozesOrSleeps) {
    // 57 records of 36 units make one flush (57 * 36 = 2052).
    std::vector<std::string> flushed;
    auto logOneFlush = [&] {
        for (int i = 0; i < 57; ++i) {
            flushed.push_back(Numbered("line", static_cast<int>(flushed.size())));
            Logger::SaveLogFile(flushed.back());
        }
    };
    auto waitForFile = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Messages(ReadFile(LogFile())) != flushed && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Messages(ReadFile(LogFile())) == flushed;
    };
    for (const int quietMs : {0, 2, 8, 120}) {  // awake, dozing (5 ms), between dozes, asleep
        std::this_thread::sleep_for(std::chrono::milliseconds(quietMs));
        logOneFlush();
        EXPECT_TRUE(waitForFile()) << "after " << quietMs << " ms";
    }
    logOneFlush();
    const auto start = std::chrono::steady_clock::now();
    Engine::Runtime::ResetForTests();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_EQ(Messages(ReadFile(LogFile())), flushed);
}
