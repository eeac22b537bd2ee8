// The way of a download's bytes into its hash and staging file: whatever mix of pieces the
// commit thread wrote and pieces the loop wrote itself (over the backlog), across a restart
// from zero and after a resume's seeded bytes, the file holds exactly the attempt's bytes and
// the digest is theirs, in order. A failed write or create is reported, never taken for
// success; nothing is written after Close.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "packages/FileUtil.h"
#include "packages/device/StagingStream.h"
#include "packages/formats/Sha256.h"

namespace {
namespace fs = std::filesystem;
using Packages::StagingStream;

class StagingStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path =
            (fs::temp_directory_path() / ("qov-staging-" + std::to_string(::getpid()) + ".part")).string();
        fs::remove(m_path);
    }
    void TearDown() override { fs::remove(m_path); }
    int OpenForWriting() { return ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644); }
    std::string FileBytes() { return Packages::FileUtil::ReadFile(m_path, 1 << 30).value_or("<unreadable>"); }
    std::string m_path;
};

TEST_F(StagingStreamTest, FileAndDigestHoldTheAttemptsBytesInOrder) {
    struct Case {
        const char* name;
        size_t seeded;               // bytes already staged (a resume)
        std::vector<size_t> chunks;  // sizes pushed in turn
        bool drainBetween;           // the commit thread keeps up
        size_t restartAfter;         // chunks pushed before a restart; SIZE_MAX: none
    } cases[] = {
        {"SmallPiecesDrained", 0, {1000, 2000, 3000}, true, SIZE_MAX},
        {"ManyPiecesIntoOneBlock", 0, std::vector<size_t>(40, 16384), false, SIZE_MAX},
        {"OverTheBacklogUndrained",
         0,
         {StagingStream::kBacklog / 2, StagingStream::kBacklog, 100, StagingStream::kBacklog},
         false,
         SIZE_MAX},
        {"OverManyBlocksDrained",
         0,
         {StagingStream::kBlock - 10, 20, StagingStream::kBlock * 3, 5000},
         true,
         SIZE_MAX},
        {"ResumedAfterSeededBytes", 7000, {3000, StagingStream::kBacklog + 1, 50}, false, SIZE_MAX},
        {"RestartDropsTheFirstAttempt", 0, {5000, StagingStream::kBacklog + 1, 700, 900}, false, 2},
        {"RestartDropsSeededBytes", 4000, {300, 600}, true, 1},
    };
    // Either thread may feed the hash: the loop as it pushes, or the writer as it writes.
    for (bool hashWhenWritten : {false, true}) {
        for (const Case& c : cases) {
            const std::string name =
                std::string(c.name) + (hashWhenWritten ? " (writer hashes)" : " (loop hashes)");
            fs::remove(m_path);
            std::string expected(c.seeded, 's');
            if (c.seeded > 0) Packages::FileUtil::WriteFileAtomic(m_path, expected);
            // A resume opens the file it finds; a new file is created by the writer.
            StagingStream stream(m_path, c.seeded > 0 ? OpenForWriting() : -1, hashWhenWritten);
            stream.Seed(expected.data(), expected.size());
            for (size_t i = 0; i < c.chunks.size(); ++i) {
                if (i == c.restartAfter) {
                    ASSERT_TRUE(stream.Restart()) << name;
                    expected.clear();
                }
                std::string chunk(c.chunks[i], static_cast<char>('a' + i));
                stream.Push(chunk.data(), chunk.size());
                expected += chunk;
                if (c.drainBetween) stream.Drain();
            }
            uint64_t bytes = 0;
            EXPECT_EQ(stream.Final(bytes), Packages::Sha256::OfBytes(expected)) << name;
            EXPECT_EQ(bytes, expected.size()) << name;
            EXPECT_FALSE(stream.Failed()) << name;
            EXPECT_TRUE(FileBytes() == expected)
                << name << ": the staging file differs from the bytes hashed";
        }
    }
}

TEST_F(StagingStreamTest, CloseWritesWhatWaitsAndNothingAfter) {
    auto stream = std::make_unique<StagingStream>(m_path, -1, false);
    std::string first(70000, 'x');
    stream->Push(first.data(), first.size());
    stream->Close();
    EXPECT_TRUE(FileBytes() == first) << "bytes pushed before Close must stay for a resume";
    // A late piece (the transfer is over) must not reach the file.
    stream->Push("late", 4);
    stream->Drain();
    EXPECT_TRUE(FileBytes() == first);
    EXPECT_TRUE(stream->Failed());
}

TEST_F(StagingStreamTest, FailedWriteIsReportedAndLaterBytesDropped) {
    Packages::FileUtil::WriteFileAtomic(m_path, "");
    // Read-only descriptor: every write fails as a full or broken disk would.
    struct Case {
        const char* name;
        std::string path;
        bool readOnlyDescriptor;  // else the writer has to create the file
    } cases[] = {
        {"WriteRefused", m_path, true},
        {"CannotCreate", m_path + ".missing/x.part", false},
    };
    for (const Case& c : cases) {
        StagingStream stream(c.path, c.readOnlyDescriptor ? ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC) : -1,
                             false);
        std::string piece(5000, 'p');
        stream.Push(piece.data(), piece.size());
        EXPECT_FALSE(stream.Failed()) << c.name << ": nothing was written yet";
        stream.Drain();
        ASSERT_TRUE(stream.Failed()) << c.name;
        EXPECT_FALSE(stream.Error().empty()) << c.name;
        stream.Push(piece.data(), piece.size());
        uint64_t bytes = 0;
        stream.Final(bytes);
        EXPECT_TRUE(stream.Failed()) << c.name << ": a later success must not hide the failure";
    }
}

TEST_F(StagingStreamTest, ValidatorIsStoredBeforeTheBytesAndRemovedWhenEmpty) {
    const std::string meta = m_path + ".meta";
    StagingStream stream(m_path, -1, false);
    stream.SetValidator(meta, "etag \"v1\"\n");
    stream.Push("abc", 3);
    EXPECT_FALSE(fs::exists(meta)) << "written by the writer, not by the loop";
    stream.Drain();
    EXPECT_EQ(Packages::FileUtil::ReadFile(meta).value_or(""), "etag \"v1\"\n");
    // A restarted answer without a validator: the stale one goes.
    ASSERT_TRUE(stream.Restart());
    stream.SetValidator(meta, "");
    stream.Push("xyz", 3);
    stream.Drain();
    EXPECT_FALSE(fs::exists(meta));
    EXPECT_EQ(FileBytes(), "xyz");
    fs::remove(meta);
}

TEST_F(StagingStreamTest, LoopAndCommitThreadsSideBySide) {
    // The loop pushes while the commit thread drains, as in a download; run under TSan too.
    for (bool hashWhenWritten : {false, true}) {
        fs::remove(m_path);
        StagingStream stream(m_path, -1, hashWhenWritten);
        std::atomic<bool> done{false};
        std::thread committer([&] {
            while (!done.load())
                stream.Drain();
        });
        std::string expected;
        for (int i = 0; i < 2000; ++i) {
            std::string piece(16384 + static_cast<size_t>(i % 7) * 1000, static_cast<char>('a' + i % 26));
            stream.Push(piece.data(), piece.size());
            expected += piece;
        }
        done.store(true);
        committer.join();
        uint64_t bytes = 0;
        EXPECT_EQ(stream.Final(bytes), Packages::Sha256::OfBytes(expected)) << hashWhenWritten;
        EXPECT_EQ(bytes, expected.size()) << hashWhenWritten;
        EXPECT_TRUE(FileBytes() == expected) << hashWhenWritten;
    }
}

}  // namespace
