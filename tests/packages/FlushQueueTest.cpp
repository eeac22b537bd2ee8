// The flushes of a commit batch, issued together: every ticket ends flushed or with the error
// its flush met, and a ticket is answered once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "packages/device/FlushQueue.h"

namespace {

TEST(FlushQueue, EveryTicketEndsWithItsFlushOutcome) {
    // This process's own folder: runs of several build trees at once must not remove each other's.
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / ("qov-flush-queue-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<int> fds;
    for (int i = 0; i < 16; ++i) {
        int fd = ::open((dir / std::to_string(i)).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "bytes", 5), 5);
        fds.push_back(fd);
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);  // a descriptor that cannot be flushed

    Packages::FlushQueue queue;
    std::vector<uint64_t> tickets;
    for (int fd : fds)
        tickets.push_back(queue.Start(fd));
    const uint64_t refused = queue.Start(pipeFds[0]);
    for (uint64_t ticket : tickets)
        EXPECT_EQ(queue.Wait(ticket), 0);
    EXPECT_EQ(queue.Wait(refused), EINVAL) << "a pipe cannot be flushed";
    EXPECT_EQ(queue.Wait(refused), EINVAL) << "an unknown ticket";

    for (int fd : fds)
        ::close(fd);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    std::filesystem::remove_all(dir);
}

TEST(FlushQueue, ReadyTurnsTrueAndLeavesTheOutcomeToWait) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "qov-flush-ready";
    std::filesystem::create_directories(dir);
    int fd = ::open((dir / "f").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "bytes", 5), 5);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);

    Packages::FlushQueue queue;
    const uint64_t flushed = queue.Start(fd);
    const uint64_t refused = queue.Start(pipeFds[0]);
    // Both end soon; Ready only reaps what has finished (a commit batch polls it between writes).
    for (int i = 0; i < 10000 && !(queue.Ready(flushed) && queue.Ready(refused)); ++i)
        ::usleep(1000);
    EXPECT_TRUE(queue.Ready(flushed));
    EXPECT_TRUE(queue.Ready(refused));
    // Ready takes nothing away: the outcome is still Wait's.
    EXPECT_EQ(queue.Wait(flushed), 0);
    EXPECT_EQ(queue.Wait(refused), EINVAL);
    EXPECT_TRUE(queue.Ready(flushed)) << "an answered ticket waits for nothing";

    ::close(fd);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    std::filesystem::remove_all(dir);
}

}  // namespace
