// Logger's steady state allocates nothing per call: the message is formatted into a text the
// thread reuses and the record is appended to the file buffer piece by piece.
#include <gtest/gtest.h>

#include "core/Logger.h"
#include "support/AllocationCounter.h"
#include "support/EngineTest.h"

namespace {

class LoggerAllocationTest : public QovTest::EngineTest {};

TEST_F(LoggerAllocationTest, LogWithThreeValuesAllocatesNothingOnceWarm) {
    Core::Logger::Init((DataDir() / "logs").string());
    Log().Stop();  // the test's own recorder copies every message
    for (int i = 0; i < 200; ++i)
        Core::Logger::Log("frame", i, 0.5f);
    const long before = QovTest::AllocCounter::ThreadAllocations();
    {
        std::string counted(100, 'x');  // the counter sees allocations at all
        ASSERT_EQ(QovTest::AllocCounter::ThreadAllocations() - before, 1) << counted;
    }
    const long start = QovTest::AllocCounter::ThreadAllocations();
    // Enough calls for several flushes of the 2048-character buffer.
    for (int i = 0; i < 1000; ++i)
        Core::Logger::Log("frame", i, 0.5f);
    EXPECT_EQ(QovTest::AllocCounter::ThreadAllocations() - start, 0);
    Core::Logger::OnApplicationQuit();
}

}  // namespace
