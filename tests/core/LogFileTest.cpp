// The log file's move aside: the file it replaces is kept open until released, never more
// than one, and the files on disk are those of a plain rename.
#include "core/LogFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Logger.h"
#include "support/EngineTest.h"

namespace {

using Core::Logger;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Descriptors of this process that point at a deleted file in dir.
int DeletedFilesOpenIn(const std::filesystem::path& dir) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (!ec && target.starts_with(dir.string()) && target.ends_with(" (deleted)")) ++count;
    }
    return count;
}

class LogFileTest : public QovTest::EngineTest {
protected:
    std::filesystem::path Dir() const { return DataDir() / "logs"; }
    // One chunk of a third of the largest file: the fourth chunk moves the file aside.
    static std::string Chunk(char fill) {
        return std::string(static_cast<std::size_t>(Logger::MAX_FILE_SIZE / 3), fill);
    }
    std::string Append(Core::LogFile& file, const std::string& chunk) {
        const std::vector<std::string_view> chunks{chunk};
        return file.Append(chunks);
    }
};

TEST_F(LogFileTest, TheReplacedOldFileIsHeldUntilReleasedAndNeverMoreThanOne) {
    std::error_code ec;
    Core::LogFile::CreateOwnerOnlyDirectories(Dir().string(), ec);
    ASSERT_FALSE(ec);
    Core::LogFile file;
    file.SetPath((Dir() / Logger::LOG_FILE).string());
    // a a a | b b b | c c c | d: three moves aside, the second and third replace an older file.
    for (const char fill : std::string("aaabbbcccd")) {
        ASSERT_EQ(Append(file, Chunk(fill)), "");
        EXPECT_LE(DeletedFilesOpenIn(Dir()), 1);
    }
    EXPECT_EQ(ReadFile(Dir() / Logger::OLD_LOG_FILE), Chunk('c') + Chunk('c') + Chunk('c'));
    EXPECT_EQ(ReadFile(Dir() / Logger::LOG_FILE), Chunk('d'));
    EXPECT_EQ(DeletedFilesOpenIn(Dir()), 1);  // the "b" file, replaced by the last move

    const int old = file.TakeOld();
    ASSERT_GE(old, 0);
    EXPECT_EQ(file.TakeOld(), -1);  // handed over once
    ::close(old);
    EXPECT_EQ(DeletedFilesOpenIn(Dir()), 0);
}

TEST_F(LogFileTest, AMoveAsideWithNoOlderFileHoldsNothingAndSetPathReleases) {
    Core::LogFile file;
    file.SetPath((Dir() / Logger::LOG_FILE).string());
    for (const char fill : std::string("aaab"))
        ASSERT_EQ(Append(file, Chunk(fill)), "");
    EXPECT_EQ(file.TakeOld(), -1);  // nothing was replaced
    for (const char fill : std::string("bbc"))
        ASSERT_EQ(Append(file, Chunk(fill)), "");
    EXPECT_EQ(DeletedFilesOpenIn(Dir()), 1);
    file.SetPath((Dir() / "Other.txt").string());
    EXPECT_EQ(DeletedFilesOpenIn(Dir()), 0);
    EXPECT_EQ(ReadFile(Dir() / Logger::OLD_LOG_FILE), Chunk('b') + Chunk('b') + Chunk('b'));
}

// Whatever holds the older name is replaced as a rename would replace it: a link (its target
// left alone) or a FIFO (which must not block the move).
TEST_F(LogFileTest, AnOlderNameThatIsALinkOrAFifoIsReplacedWithoutBlocking) {
    for (const bool fifo : {false, true}) {
        const std::filesystem::path dir = Dir() / (fifo ? "fifo" : "link");
        std::error_code ec;
        Core::LogFile::CreateOwnerOnlyDirectories(dir.string(), ec);
        ASSERT_FALSE(ec);
        const std::filesystem::path old = dir / Logger::OLD_LOG_FILE;
        const std::filesystem::path target = dir / "target.txt";
        if (fifo) {
            ASSERT_EQ(::mkfifo(old.c_str(), 0600), 0);
        } else {
            std::ofstream(target) << "keep";
            std::filesystem::create_symlink(target, old);
        }
        Core::LogFile file;
        file.SetPath((dir / Logger::LOG_FILE).string());
        for (const char fill : std::string("aaab"))
            ASSERT_EQ(Append(file, Chunk(fill)), "");
        EXPECT_EQ(file.TakeOld(), -1) << "nothing of it is held";
        EXPECT_EQ(ReadFile(old), Chunk('a') + Chunk('a') + Chunk('a'));
        if (!fifo) {
            EXPECT_EQ(ReadFile(target), "keep");
        }
    }
}

// The log's own name is never followed elsewhere: a link (dangling or not) or a folder there is
// refused with its reason, and the link's target is left as it was.
TEST_F(LogFileTest, ALogNameThatIsALinkOrAFolderIsRefused) {
    struct Case {
        const char* name;
        bool link;
        bool dangling;
        const char* reason;
    };
    for (const Case& c : {Case{"link", true, false, "it is a symbolic link"},
                          Case{"dangling", true, true, "it is a symbolic link"},
                          Case{"folder", false, false, "Is a directory"}}) {
        const std::filesystem::path dir = Dir() / c.name;
        std::error_code ec;
        Core::LogFile::CreateOwnerOnlyDirectories(dir.string(), ec);
        ASSERT_FALSE(ec);
        const std::filesystem::path log = dir / Logger::LOG_FILE;
        const std::filesystem::path target = dir / "elsewhere.txt";
        if (c.link) {
            if (!c.dangling) std::ofstream(target) << "keep";
            std::filesystem::create_symlink(target, log);
        } else {
            std::filesystem::create_directory(log);
        }
        Core::LogFile file;
        file.SetPath(log.string());
        const std::string failure = Append(file, "record\r\n");
        EXPECT_NE(failure.find(c.reason), std::string::npos) << c.name << ": " << failure;
        if (c.link) {
            EXPECT_EQ(std::filesystem::exists(target), !c.dangling) << c.name;
            if (!c.dangling) {
                EXPECT_EQ(ReadFile(target), "keep");
            }
        }
    }
}

// The result of append, or a failure when it is still blocked after a long wait; then unblock
// (which makes the blocked call return) runs first, so the test fails instead of hanging.
std::string AppendWithin(Core::LogFile& file, const std::string& chunk,
                         const std::function<void()>& unblock) {
    auto pending = std::async(std::launch::async, [&] {
        const std::vector<std::string_view> chunks{chunk};
        return file.Append(chunks);
    });
    if (pending.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return pending.get();
    unblock();
    pending.wait();
    return "blocked";
}

// A pipe at the log's name is written only while someone reads it: with no reader the open is
// refused at once instead of waiting for one, and a reader that goes away fails the write
// instead of ending the process with SIGPIPE. A device is refused without being written.
TEST_F(LogFileTest, APipeIsWrittenOnlyWhileItHasAReaderAndADeviceIsRefused) {
    std::error_code ec;
    Core::LogFile::CreateOwnerOnlyDirectories(Dir().string(), ec);
    ASSERT_FALSE(ec);
    const std::filesystem::path log = Dir() / Logger::LOG_FILE;
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    Core::LogFile file;
    file.SetPath(log.string());
    int released = -1;  // a reader opened only to release a blocked open
    const auto releaseWriter = [&] { released = ::open(log.c_str(), O_RDONLY | O_NONBLOCK); };
    EXPECT_NE(AppendWithin(file, "nobody\r\n", releaseWriter).find("a pipe that nobody reads"),
              std::string::npos);

    const int reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(AppendWithin(file, "read\r\n", [] {}), "");
    char received[64] = {};
    EXPECT_EQ(::read(reader, received, sizeof received), 6);
    EXPECT_STREQ(received, "read\r\n");
    ::close(reader);
    EXPECT_NE(AppendWithin(file, "gone\r\n", [] {}).find("Broken pipe"), std::string::npos);
    EXPECT_NE(AppendWithin(file, "again\r\n", releaseWriter).find("a pipe that nobody reads"),
              std::string::npos)
        << "the next append opens it again";

    if (released >= 0) ::close(released);

    file.SetPath("/dev/null");
    EXPECT_NE(AppendWithin(file, "device\r\n", [] {}).find("not a plain file"), std::string::npos);
}

// Through Logger: the writer releases the replaced file once it has nothing waiting, and quit
// releases what is left.
TEST_F(LogFileTest, LoggerLeavesNoReplacedFileOpenAfterQuit) {
    Logger::Init(Dir().string());
    // Records of 1025 bytes ("[yyyy-MM-dd HH:mm:ssZ]:" + 1000 + "\r\n"): every second one
    // flushes, and three moves aside fall within the run.
    const std::string line(1000, 'x');
    const std::size_t flush = 2 * (23 + line.size() + 2);
    const std::size_t flushes = 3 * static_cast<std::size_t>(Logger::MAX_FILE_SIZE) / flush + 100;
    const std::size_t perFile = static_cast<std::size_t>(Logger::MAX_FILE_SIZE) / flush;
    for (std::size_t i = 0; i < 2 * flushes; ++i)
        Logger::SaveLogFile(line);
    // Once the writer has written the last flush it has nothing waiting, and releases the
    // replaced file on its own.
    const auto written = [&] {
        std::error_code ec;
        return std::filesystem::file_size(Dir() / Logger::LOG_FILE, ec) == (flushes % perFile) * flush &&
               DeletedFilesOpenIn(Dir()) == 0;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!written() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(written());
    Logger::OnApplicationQuit();
    EXPECT_EQ(DeletedFilesOpenIn(Dir()), 0);
    EXPECT_TRUE(std::filesystem::exists(Dir() / Logger::OLD_LOG_FILE));
}

}  // namespace
