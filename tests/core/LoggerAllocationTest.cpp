// Logger's steady state allocates nothing per call: the message is formatted into a text the
// thread reuses and the record is appended to the file buffer piece by piece.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "core/Logger.h"
#include "support/EngineTest.h"

namespace {
thread_local long t_allocations = 0;
}  // namespace

// Counts the calling thread's allocations; malloc/free underneath on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

class LoggerAllocationTest : public QovTest::EngineTest {};

TEST_F(LoggerAllocationTest, LogWithThreeValuesAllocatesNothingOnceWarm) {
    Core::Logger::Init((DataDir() / "logs").string());
    Log().Stop();  // the test's own recorder copies every message
    for (int i = 0; i < 200; ++i)
        Core::Logger::Log("frame", i, 0.5f);
    const long before = t_allocations;
    {
        std::string counted(100, 'x');  // the counter sees allocations at all
        ASSERT_EQ(t_allocations - before, 1) << counted;
    }
    const long start = t_allocations;
    // Enough calls for several flushes of the 2048-character buffer.
    for (int i = 0; i < 1000; ++i)
        Core::Logger::Log("frame", i, 0.5f);
    EXPECT_EQ(t_allocations - start, 0);
    Core::Logger::OnApplicationQuit();
}

}  // namespace
